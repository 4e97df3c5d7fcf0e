#pragma once

#include "core/DiveDM.h"

#include <memory>

// What the program entry creates, in its order, and destroys newest first.
class QuorvaneProgram
{
public:
    explicit QuorvaneProgram(TDM::Seams seams);
    ~QuorvaneProgram();

    bool startedUp() const { return m_dm->startedUp(); }
    TDM &dm() { return *m_dm; }

private:
    std::unique_ptr<TDM> m_dm;
};

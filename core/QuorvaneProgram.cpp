#include "core/QuorvaneProgram.h"

QuorvaneProgram::QuorvaneProgram(TDM::Seams seams) : m_dm(std::make_unique<TDM>(std::move(seams)))
{
}

QuorvaneProgram::~QuorvaneProgram() = default;

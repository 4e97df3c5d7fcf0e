#pragma once

#include "web/AccessToken.h"
#include "web/PageConnection.h"

#include <QString>

class OnAirModel;

// The HTTP control of what is on air, for a Stream Deck's HTTP actions, a
// tablet's control page or a script: POST /api/graphics/<graphic>/<action>
// and POST /api/graphics/all/clear, answered in JSON. A write path on a
// port any local page can reach: every request shows the token (header
// X-Quorvane-Token or ?token=, never a cookie a browser adds by itself), on
// loopback too; a page of another site is refused by its Origin, and a form
// (which can set neither the header nor a JSON type) by its body's type.
class ControlApi
{
public:
    static constexpr QLatin1StringView Prefix{"/api/graphics/"};

    explicit ControlApi(OnAirModel &model) : m_model(model) {}

    void setToken(const AccessToken &token) { m_token = token; }

    // GET /api/graphics: what the state document carries as onAir.
    PageResponse graphics() const;
    // A POST below Prefix, from one of our own host names.
    PageResponse control(const PageRequest &request);
    // What a GET of a control address gets.
    static PageResponse onlyPost();

private:
    // Why `request` may not control, or empty.
    QString refusal(const PageRequest &request, int &status) const;

    OnAirModel &m_model;
    AccessToken m_token;
};

#include "web/ControlApi.h"

#include "core/LogCategories.h"
#include "update/OnAirModel.h"
#include "web/JsonWriter.h"

#include <QJsonDocument>
#include <QJsonParseError>

using namespace Qt::Literals::StringLiterals;

namespace {

PageResponse json(int status, const QByteArray &body)
{
    PageResponse response;
    response.status = status;
    response.type = "application/json";
    response.body = body;
    return response;
}

PageResponse failed(int status, const QString &error)
{
    JsonWriter out;
    out.beginObject().key(u"ok").boolean(false).key(u"error").string(error).endObject();
    return json(status, out.take());
}

QString graphicNames()
{
    QStringList names;
    for (OnAirModel::Graphic graphic : OnAirModel::Graphics)
        names.append(OnAirModel::nameOf(graphic));
    return names.join(u", "_s);
}

QString actionNames(OnAirModel::Graphic graphic)
{
    QStringList names;
    for (OnAirModel::Action action : OnAirModel::Actions) {
        if (OnAirModel::applies(graphic, action))
            names.append(OnAirModel::nameOf(action));
    }
    return names.join(u", "_s);
}

QString peerText(const PageRequest &request)
{
    QHostAddress peer = request.peer;
    bool mapped = false;
    const QHostAddress v4(peer.toIPv4Address(&mapped));
    return mapped ? v4.toString() : peer.toString();
}

// The address and what else the request says of its sender.
QString asker(const PageRequest &request)
{
    QString text = peerText(request);
    if (!request.origin.isEmpty())
        text += u", page "_s + QString::fromUtf8(request.origin);
    if (!request.userAgent.isEmpty())
        text += u", "_s + QString::fromUtf8(request.userAgent);
    return text;
}

} // namespace

PageResponse ControlApi::graphics() const
{
    PageResponse response = json(200, m_model.toJson());
    // As open as the state document that carries it.
    response.headers.append({"Access-Control-Allow-Origin"_ba, QByteArray("*")});
    return response;
}

PageResponse ControlApi::onlyPost()
{
    PageResponse response = failed(405, u"Control takes POST: POST /api/graphics/<graphic>/<action> with the token"_s);
    response.headers.append({"Allow"_ba, QByteArray("POST")});
    return response;
}

QString ControlApi::refusal(const PageRequest &request, int &status) const
{
    status = 403;
    // No Origin: a tool, not a browser. A browser's page must be one of ours,
    // by the name it was opened with ("null" is a file or a sandbox).
    if (!request.origin.isEmpty()
        && request.origin.compare("http://" + request.host, Qt::CaseInsensitive) != 0)
        return u"a page of another site may not control the graphics"_s;
    if (!m_token.isSet())
        return u"this server has no token, so nothing may control it"_s;
    const QByteArray given = request.tokenHeader.isEmpty()
                                 ? request.query.queryItemValue(u"token"_s, QUrl::FullyDecoded).toUtf8()
                                 : request.tokenHeader;
    if (given.isEmpty())
        return u"the token is missing: send it as the header X-Quorvane-Token or as ?token="_s;
    if (!m_token.matches(given))
        return u"the token is wrong"_s;
    // A form can post text/plain, urlencoded or multipart without asking
    // first; none of them is taken, even empty.
    const QByteArray type = request.contentType.split(';').first().trimmed().toLower();
    if (!type.isEmpty() && type != "application/json") {
        status = 415;
        return u"a body must be JSON (application/json), or none at all"_s;
    }
    if (!request.body.trimmed().isEmpty()) {
        QJsonParseError error{};
        (void)QJsonDocument::fromJson(request.body, &error);
        if (type.isEmpty() || error.error != QJsonParseError::NoError) {
            status = 400;
            return u"a body must be JSON (application/json), or none at all"_s;
        }
    }
    return {};
}

PageResponse ControlApi::control(const PageRequest &request)
{
    const QString peer = peerText(request);
    int status = 0;
    if (const QString why = refusal(request, status); !why.isEmpty()) {
        qCWarning(lcWeb).noquote() << "control refused:" << request.method << request.path << "from" << asker(request)
                                   << "-" << why;
        return failed(status, why);
    }

    const QList<QByteArray> steps = request.path.mid(Prefix.size()).split('/');
    const QString name = QString::fromUtf8(QByteArray::fromPercentEncoding(steps.value(0)));
    const QString actionName = QString::fromUtf8(QByteArray::fromPercentEncoding(steps.value(1)));
    if (steps.size() != 2)
        return failed(404, u"control addresses are /api/graphics/<graphic>/<action> and /api/graphics/all/clear"_s);

    // Who asked, for the model's own line: our control page sends its Origin, a tool none.
    const QString source = (request.origin.isEmpty() ? u"api "_s : u"control page "_s) + peer;
    qCInfo(lcWeb).noquote() << "control:" << request.method << request.path << "from" << asker(request);
    JsonWriter out;
    if (name == u"all") {
        if (actionName != u"clear")
            return failed(404, u"all graphics take only clear: POST /api/graphics/all/clear"_s);
        m_model.clearAll(source);
        out.beginObject().key(u"ok").boolean(true).key(u"graphic").string(u"all").key(u"action").string(u"clear");
    } else {
        const auto graphic = OnAirModel::graphicNamed(name);
        if (!graphic)
            return failed(404, u"no graphic \"%1\"; the graphics are %2, or all"_s.arg(name, graphicNames()));
        const auto action = OnAirModel::actionNamed(actionName);
        if (!action || !OnAirModel::applies(*graphic, *action))
            return failed(404, u"%1 takes no action \"%2\"; it takes %3"_s.arg(name, actionName, actionNames(*graphic)));
        m_model.apply(*graphic, *action, source);
        out.beginObject().key(u"ok").boolean(true).key(u"graphic").string(name).key(u"action").string(actionName);
    }
    out.key(u"onAir").written(m_model.toJson()).endObject();
    return json(200, out.take());
}

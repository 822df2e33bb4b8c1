#include "platform/KeyringLabel.h"

#if defined(Q_OS_LINUX)
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QMap>

namespace {

const QString SecretService = QStringLiteral("org.freedesktop.secrets");

using Attributes = QMap<QString, QString>;

// A call of the Secret Service, answered within timeoutMs; an error message otherwise.
QDBusMessage callService(const QDBusConnection &bus, const QString &path, const QString &interface,
                         const QString &method, const QVariantList &arguments, int timeoutMs)
{
    QDBusMessage call = QDBusMessage::createMethodCall(SecretService, path, interface, method);
    call.setArguments(arguments);
    return bus.call(call, QDBus::BlockWithGui, timeoutMs);
}

} // namespace

bool setKeyringEntryLabel(const QString &service, const QString &account, const QString &label, int timeoutMs)
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    qDBusRegisterMetaType<Attributes>();
    // QtKeychain's schema and attributes for an entry (its libsecret backend).
    const Attributes attributes{{QStringLiteral("xdg:schema"), QStringLiteral("org.qt.keychain")},
                                {QStringLiteral("server"), service},
                                {QStringLiteral("user"), account}};
    const QDBusMessage found =
        callService(bus, QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("org.freedesktop.Secret.Service"),
                    QStringLiteral("SearchItems"), {QVariant::fromValue(attributes)}, timeoutMs);
    if (found.type() != QDBusMessage::ReplyMessage || found.arguments().isEmpty())
        return false;
    // The unlocked items only: a locked one keeps its name rather than ask to unlock.
    const auto items = qdbus_cast<QList<QDBusObjectPath>>(found.arguments().constFirst());
    bool relabelled = false;
    for (const QDBusObjectPath &item : items) {
        const QDBusMessage set = callService(
            bus, item.path(), QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
            {QStringLiteral("org.freedesktop.Secret.Item"), QStringLiteral("Label"),
             QVariant::fromValue(QDBusVariant(label))},
            timeoutMs);
        relabelled = relabelled || set.type() == QDBusMessage::ReplyMessage;
    }
    return relabelled;
}

#else

bool setKeyringEntryLabel(const QString &, const QString &, const QString &, int)
{
    return true;  // the Credential Manager shows QtKeychain's own target name
}

#endif

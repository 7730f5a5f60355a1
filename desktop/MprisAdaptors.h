/*
 * Declares the two adaptors through which QtDBus publishes the player on the session bus. Both
 * must be children of the object that is registered, because QtDBus looks for adaptors there; the
 * interface name comes from the class info, the properties and methods from the meta-object. Each
 * adaptor holds a reference to the same MprisPlayer, which has to outlive them.
 */
#pragma once

#include "desktop/MprisPlayer.h"

#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QStringList>
#include <QVariantMap>

// org.mpris.MediaPlayer2: the application as a whole.
class MprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(bool CanRaise READ yes)
    Q_PROPERTY(bool CanQuit READ yes)
    Q_PROPERTY(bool HasTrackList READ no)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)
public:
    MprisRootAdaptor(QObject *service, MprisPlayer &player);

    QString identity() const;
    QString desktopEntry() const;
    // A property needs a getter to read, so these two supply the fixed answers.
    bool yes() const { return true; }
    bool no() const { return false; }
    QStringList supportedUriSchemes() const;
    QStringList supportedMimeTypes() const;

public slots:
    // QtDBus fills in the trailing message parameter itself; it is not part of the method's
    // signature on the bus. The slots need it to send an error reply.
    void Raise(const QDBusMessage &call);
    void Quit(const QDBusMessage &call);

private:
    MprisPlayer &m_player;
};

// org.mpris.MediaPlayer2.Player: the transport and what plays.
class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanGoNext READ hasMedium)
    Q_PROPERTY(bool CanGoPrevious READ hasMedium)
    Q_PROPERTY(bool CanPlay READ hasMedium)
    Q_PROPERTY(bool CanPause READ hasMedium)
    Q_PROPERTY(bool CanSeek READ hasMedium)
    Q_PROPERTY(bool CanControl READ canControl)
public:
    // Has to match the interface name in the class info above, since MprisService names the
    // interface with it in its change signals.
    static constexpr const char *interfaceName = "org.mpris.MediaPlayer2.Player";

    MprisPlayerAdaptor(QObject *service, MprisPlayer &player);

    static QString statusText(MprisPlayer::Status status);
    static QVariantMap metadataOf(const MprisTrack &track);

    QString playbackStatus() const;
    // Serves as the current, lowest and highest rate, which tells clients that the speed cannot be
    // changed.
    double rate() const { return 1.0; }
    QVariantMap metadata() const;
    double volume() const;
    void setVolume(double volume);
    qlonglong position() const;
    // Backs five Can... properties. MprisService::flush announces the same five by name, so a
    // property added here with this getter must be added there too.
    bool hasMedium() const;
    bool canControl() const { return true; }

public slots:
    void Play(const QDBusMessage &call);
    void Pause(const QDBusMessage &call);
    void PlayPause(const QDBusMessage &call);
    void Stop(const QDBusMessage &call);
    void Next(const QDBusMessage &call);
    void Previous(const QDBusMessage &call);
    void Seek(qlonglong offset, const QDBusMessage &call);
    void SetPosition(const QDBusObjectPath &trackId, qlonglong position, const QDBusMessage &call);
    void OpenUri(const QString &uri, const QDBusMessage &call);

signals:
    // Emitted by MprisService after a jump, in microseconds; QtDBus relays it to the bus for the
    // exported object.
    void Seeked(qlonglong Position);

private:
    MprisPlayer &m_player;
};

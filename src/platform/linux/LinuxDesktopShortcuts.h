#pragma once

#include "platform/DesktopShortcutService.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

class GlobalKeyService;

/// Which combinations a Linux desktop binds itself, asked the way each desktop allows:
/// - a key service that answers at once (X11 grabs, Ostrel's GNOME Shell extension): a trial
///   grab of each candidate, released at once; the server or the shell refuses what another
///   client or the desktop's own keybindings hold, whatever schema they come from;
/// - KDE (kglobalaccel on the bus): who holds each combination;
/// - Sway: the bindsym lines of its config (IPC GET_CONFIG);
/// - GNOME without the extension: every keybinding schema through `gsettings`, five
///   processes at once (about 0.1 s in all), so that glib is not linked for it.
class LinuxDesktopShortcuts : public DesktopShortcutService
{
public:
    enum class Source { none, trial, kglobalaccel, swayConfig, gsettings };

    /// A combination by modifiers (Hotkey's mask) and key name (lower case: "1", "n").
    using Combo = std::pair<quint32, QString>;

    /// Asks this session the way its key service (not owned; may go away) allows. Which way
    /// is found at the first question, not at start: it may take a round trip on the bus.
    static std::unique_ptr<LinuxDesktopShortcuts> create(GlobalKeyService *keys);
    LinuxDesktopShortcuts(std::optional<Source> source, GlobalKeyService *keys);

    std::optional<QSet<Hotkey>> held(const QList<Hotkey> &candidates) override;

    /// The key name a desktop's configuration uses for `hotkey`'s key, lower case; empty for
    /// keys other than letters and digits.
    static QString keyName(const Hotkey &hotkey);
    /// "<Primary><Super>1" → (Control|Command, "1"); nothing for modifiers Ostrel has no bit
    /// for (Hyper, Meta) or an empty text.
    static std::optional<Combo> gnomeAccelerator(const QString &accelerator);
    /// Every accelerator in the output of `gsettings list-recursively SCHEMA` (or `gsettings
    /// get`): each quoted string of a line, whatever the key.
    static QSet<Combo> gsettingsBindings(const QString &output);
    /// The custom keybinding paths the media-keys schema lists in that output.
    static QStringList customKeybindingPaths(const QString &output);
    /// The combinations of Sway's default mode in its config text: bindsym and bindcode lines
    /// and blocks, with `set $var` replaced and `include` files read (relative paths from
    /// `configDir`, by default Sway's folder in the user's config); bindings inside other modes
    /// do not count. A bindcode combination's key is "code:" and the X key code.
    static QSet<Combo> swayBindings(const QString &config, const QString &configDir = {});
    /// The same, each with the first config line that binds it.
    static QHash<Combo, QString> swayBindingLines(const QString &config, const QString &configDir = {});
    /// $XDG_CONFIG_HOME/sway, where a user's Sway config lives.
    static QString swayConfigDir();

    /// The GNOME schemas whose keybindings are read.
    static const QStringList &gnomeSchemas();

private:
    std::optional<QSet<Hotkey>> trial(const QList<Hotkey> &candidates);
    std::optional<QSet<Hotkey>> kglobalaccel(const QList<Hotkey> &candidates);
    std::optional<QSet<Combo>> swayConfig();
    std::optional<QSet<Combo>> gsettings();

    static Source sourceFor(GlobalKeyService *keys);

    std::optional<Source> m_source;
    QPointer<GlobalKeyService> m_keys;
    std::optional<QSet<Combo>> m_bound; ///< the last configuration read, for a moment
    QElapsedTimer m_readAt;
};

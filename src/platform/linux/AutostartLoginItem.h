#pragma once

#include "platform/LoginItem.h"

/// The login item as an XDG autostart entry, "ostrel.desktop" in the user's autostart folder.
/// Enabled while that file exists and is not Hidden=true; disabling removes the file.
class AutostartLoginItem : public LoginItem
{
public:
    /// `autostartDir` defaults to $XDG_CONFIG_HOME/autostart, `program` to the running binary
    /// (the AppImage file when run from one).
    explicit AutostartLoginItem(QString autostartDir = {}, QString program = {});

    bool isEnabled() const override;
    bool setEnabled(bool enabled, QString *error = nullptr) override;

    QString entryPath() const;

    /// `program` as one argument of an Exec line, quoted and escaped as desktop entries want
    /// it; empty when the path cannot be written there (it holds a line break).
    static QString execArgument(const QString &program);

private:
    QString m_dir;
    QString m_program;
};

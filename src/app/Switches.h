#pragma once

#include <QStringList>

/// Start-up switches: present when some argument equals the switch exactly.
class Switches
{
public:
    explicit Switches(QStringList arguments) : m_arguments(std::move(arguments)) {}
    bool has(const char *name) const { return m_arguments.contains(QLatin1String(name), Qt::CaseSensitive); }
    const QStringList &arguments() const { return m_arguments; }

private:
    QStringList m_arguments;
};

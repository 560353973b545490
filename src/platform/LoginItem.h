#pragma once

#include <QString>

/// Whether Ostrel starts with the user's desktop session.
class LoginItem
{
public:
    virtual ~LoginItem() = default;

    /** True when the session will start Ostrel at login. Reads the current state each time. */
    virtual bool isEnabled() const = 0;

    /** Adds (`enabled`) or removes Ostrel's login item. Returns false when the change could
     *  not be made; `error` then says why and the previous state still holds. */
    virtual bool setEnabled(bool enabled, QString *error = nullptr) = 0;
};

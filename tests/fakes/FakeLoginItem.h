#pragma once

#include "platform/LoginItem.h"

/// A login item held in memory; `fail` makes every change refused.
class FakeLoginItem : public LoginItem
{
public:
    bool isEnabled() const override { return enabled; }
    bool setEnabled(bool on, QString *error) override
    {
        ++calls;
        if (fail) {
            if (error)
                *error = QStringLiteral("refused");
            return false;
        }
        enabled = on;
        return true;
    }
    bool enabled = false;
    bool fail = false;
    int calls = 0;
};

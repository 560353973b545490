#pragma once

#include <functional>
#include <utility>

/// Read-write access to a value held elsewhere (a field of a group in the store). Views keep
/// a binding instead of a copy, so each read sees the current value and each write goes
/// straight to the owner, which saves it.
template <typename T>
class Binding
{
public:
    using Getter = std::function<T()>;
    using Setter = std::function<void(const T &)>;

    Binding() = default;
    Binding(Getter get, Setter set) : m_get(std::move(get)), m_set(std::move(set)) {}

    T get() const { return m_get ? m_get() : T{}; }
    void set(const T &value) const
    {
        if (m_set)
            m_set(value);
    }

    /// A binding to a part of this binding's value: reads take the part, writes put it back
    /// into a fresh copy of the whole.
    template <typename U, typename Read, typename Write>
    Binding<U> part(Read read, Write write) const
    {
        const Binding whole = *this;
        return Binding<U>([whole, read] { return read(whole.get()); },
                          [whole, write](const U &value) {
                              T copy = whole.get();
                              write(copy, value);
                              whole.set(copy);
                          });
    }

private:
    Getter m_get;
    Setter m_set;
};

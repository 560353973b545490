#pragma once

#include <cstdlib>
#include <memory>

/// Owns a reply or error that xcb allocated with malloc.
template <typename T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
XcbReply<T> xcbOwn(T *reply)
{
    return XcbReply<T>(reply, &std::free);
}

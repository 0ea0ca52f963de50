#pragma once

#include <cstdlib>
#include <memory>

// An xcb reply owned until it goes out of scope; xcb hands replies out with malloc.
template <typename T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
XcbReply<T> takeReply(T* reply)
{
    return XcbReply<T>(reply, &std::free);
}

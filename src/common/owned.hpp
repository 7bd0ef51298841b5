#pragma once
// One owning handle for every C library: a unique_ptr whose deleter is the
// library's own release function, never called on null. Each library's
// header names its handles with it (glib_handles.hpp, openssl_ptr.hpp,
// dav_curl.hpp), so no caller frees or unrefs by hand.
#include <memory>

template <auto Free>
struct FreeWith {
    template <typename T>
    void operator()(T* p) const noexcept {
        if (p) Free(p);
    }
};

template <typename T, auto Free>
using Owned = std::unique_ptr<T, FreeWith<Free>>;

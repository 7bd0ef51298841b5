#pragma once
// Owning handles for libcurl objects used by the request proxy.
#include "common/owned.hpp"

#include <curl/curl.h>

using CurlEasy = Owned<CURL, curl_easy_cleanup>;
using CurlMulti = Owned<CURLM, curl_multi_cleanup>;
using CurlShare = Owned<CURLSH, curl_share_cleanup>;
using CurlSlist = Owned<curl_slist, curl_slist_free_all>;

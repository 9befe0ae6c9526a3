/*
 * Reads Token::authorization at each call, so a renewed token is picked up.
 */
#include "API/request_headers.h"

#include "API/server_read.h"
#include "API/token.h"

namespace api {

HttpHeaders _headers() { return serverread::headers(serverread::contentTypeUtf8, Token::authorization); }

} // namespace api

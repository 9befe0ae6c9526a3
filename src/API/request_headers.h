#pragma once
// Headers of an authorised JSON call with the current access token.
#include "platform/http_response.h"

namespace api {

// "Content-Type": "application/json; charset=UTF-8" and "Authorization":
// Token::authorization unchanged. Throws when no authorization is set.
HttpHeaders _headers();

} // namespace api

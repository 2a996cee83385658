# The two settings that an organisation chooses when it builds the shell: the address of its dashboard,
# which the window opens, and the application identifier, which names the profile folders. Both are fixed
# in the program file; a value of the wrong form stops the configure with the reason.

set(ORVELLE_DASHBOARD_ADDRESS "https://dashboard.orvelleretail.example/" CACHE STRING
  "The address that the window opens: https, a lower-case host, an optional port (1-65535) and path, ending in a slash")
set(ORVELLE_APP_IDENTIFIER "io.orvelle.retail.desktop.shell" CACHE STRING
  "The application identifier: reverse-domain form, five labels")

# CMake's regular expressions have no counted repetition, so the five labels are written out.
set(_label "[a-z]([a-z0-9-]*[a-z0-9])?")
set(_segment "([-A-Za-z0-9._~!$&'()*+,;=:@]|%[0-9A-Fa-f][0-9A-Fa-f])+")
set(_host "[a-z0-9]([a-z0-9-]*[a-z0-9])?(\\.[a-z0-9]([a-z0-9-]*[a-z0-9])?)*")

if(NOT ORVELLE_DASHBOARD_ADDRESS MATCHES "^https://${_host}(:[0-9][0-9]?[0-9]?[0-9]?[0-9]?)?(/${_segment})*/$")
  message(FATAL_ERROR
    "ORVELLE_DASHBOARD_ADDRESS must be an https address with a lower-case host, an optional port (1 to 65535) "
    "and path, no query or fragment, ending in a slash, such as https://dashboard.example.com/ "
    "(it is \"${ORVELLE_DASHBOARD_ADDRESS}\")")
endif()
# The program reads a port up to 65535, and no connection can be made to port 0.
if(ORVELLE_DASHBOARD_ADDRESS MATCHES "^https://[^/:]*:([0-9]+)/")
  if(CMAKE_MATCH_1 LESS 1 OR CMAKE_MATCH_1 GREATER 65535)
    message(FATAL_ERROR
      "ORVELLE_DASHBOARD_ADDRESS has the port ${CMAKE_MATCH_1}, which is not from 1 to 65535 "
      "(it is \"${ORVELLE_DASHBOARD_ADDRESS}\")")
  endif()
endif()
if(NOT ORVELLE_APP_IDENTIFIER MATCHES "^${_label}\\.${_label}\\.${_label}\\.${_label}\\.${_label}$")
  message(FATAL_ERROR
    "ORVELLE_APP_IDENTIFIER must be a reverse-domain identifier of five labels separated by dots, each of "
    "lower-case letters, digits and inner hyphens and starting with a letter, such as "
    "com.example.retail.desktop.shell (it is \"${ORVELLE_APP_IDENTIFIER}\")")
endif()
unset(_label)
unset(_segment)
unset(_host)

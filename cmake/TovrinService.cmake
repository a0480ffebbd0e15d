# Where the Tovrin service is and how the client proves itself to it. These
# are the product's values, kept here only: a release build passes its own
# (-DTOVRIN_SERVICE_CLIENT_TOKEN=...), and at start the environment variables
# of the same names replace the first three. The code holds none of them.
set(TOVRIN_SERVICE_CONFIG_URLS
  "https://tovrin-config-a.s3.ap-east-1.amazonaws.com/config.json https://tovrin-config-b.oss-cn-hongkong.aliyuncs.com/config.json"
  CACHE STRING "The two addresses of the service's configuration document, separated by a blank")
set(TOVRIN_SERVICE_CLIENT_TOKEN "mXdZuJH7GYG46Wnl75JEZGQQ5BQ4XVyN2HgMzuAe"
  CACHE STRING "The client token sent as X-Tovrin-Client")
set(TOVRIN_SERVICE_MASTER_KEY "H31esXH8w9NmSQD5jPdNZxPMXVXj7rhuahhkPp52g34="
  CACHE STRING "The envelope's master key: 32 bytes as 44 characters of standard base64")
set(TOVRIN_SERVICE_ENCRYPTION_LABEL "tovrin-config-enc"
  CACHE STRING "The label of the envelope's encryption key")
set(TOVRIN_SERVICE_MAC_LABEL "tovrin-config-mac"
  CACHE STRING "The label of the envelope's MAC key")

configure_file("${CMAKE_CURRENT_LIST_DIR}/service_defaults.h.in"
  "${CMAKE_BINARY_DIR}/generated/tovrin/service_defaults.h" @ONLY)
add_library(tovrin_service_defaults INTERFACE)
target_include_directories(tovrin_service_defaults INTERFACE "${CMAKE_BINARY_DIR}/generated")

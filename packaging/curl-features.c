/* Prints the protocols and features of the libcurl it runs with, one a
 * line, sorted by the caller: check-bundle.sh compares the bundle's libcurl
 * with the system's, which may have more (LDAP, SSH, Kerberos, IDN...) but
 * no fewer of what the program uses. */
#include <stdio.h>
#include <curl/curl.h>

int main(void) {
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  for (const char* const* p = info->protocols; *p; ++p) printf("protocol %s\n", *p);
  for (const char* const* f = info->feature_names; f && *f; ++f) printf("feature %s\n", *f);
  printf("version %s %s\n", info->version, info->ssl_version);
  return 0;
}

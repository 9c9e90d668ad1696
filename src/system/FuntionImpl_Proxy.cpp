// The proxy settings as the log states them.
#include "FuntionImpl.h"
#include "Logger.h"
#include "platform/ProxySettings.h"

// Each non-empty field overwrites result, so the last one set decides: a proxy and a bypass list
// together log two lines and return 3; none returns 0.
int GetIEProxyConfig() {
  const platform::ProxyConfig proxy = platform::ReadProxyConfig();
  int result = 0;
  QMLOG(" Get proxy: 1, 0");
  if (!proxy.autoConfigUrl.empty()) QMLOG(" Proxy info1: " << proxy.autoConfigUrl), result = 1;
  if (!proxy.proxy.empty()) QMLOG(" Proxy info2: " << proxy.proxy), result = 2;
  if (!proxy.bypass.empty()) QMLOG(" Proxy info3: " << proxy.bypass), result = 3;
  return result;
}

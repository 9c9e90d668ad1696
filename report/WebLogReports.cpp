// WebLog: GA4 hits and funnel reports.

#include "CollectorDocument.h"
#include "Guid.h"
#include "ReportText.h"
#include "WebLog.h"

namespace {

constexpr const char* kJsonHeader = "Content-Type:application/json; charset=utf-8";

}  // namespace

std::string WebLog::ReadProxyWord() const { return report::ProxyWordFromFile(baseFolder_ + "/proxy.txt"); }

int WebLog::PostGa4Hit(const std::string& hit) {
  if (hit.empty()) return -2;
  const std::string clientId = report::ClientId(host_.volumeUuid(), host_.adapterAddress());
  // The hit follows the client id directly, so it must begin with its own "&": "&en=a b" is sent
  // as "&en=a%20b".
  const std::string url = endpoints_.ga4Collect + "?v=2&cid=" + clientId + report::EscapeHitText(hit);
  // A proxy once configured stays: a blank or missing file changes nothing.
  if (const std::string proxy = ReadProxyWord(); !proxy.empty()) http_.SetProxy(proxy);
  if (http_.Post(url, kJsonHeader, "") != 0) return -3;
  http_.GetResponse();
  // Only 204 counts as accepted; even a 200 gives -1.
  return http_.GetResponseCode() == 204 ? 0 : -1;
}

std::string WebLog::MachineId() {
  {
    platform::MutexLock lock(mutex_);
    if (!machineId_.empty()) return machineId_;
  }
  const std::string volume = host_.volumeUuid();
  // Nothing is stored for an empty volume text, so the next call asks the host again.
  if (volume.empty()) return {};
  const std::string id = report::Md5Hex(volume);
  platform::MutexLock lock(mutex_);
  // The host was called without the lock, so another thread may have finished first; its value
  // then stays and both return it.
  if (machineId_.empty()) machineId_ = id;
  return machineId_;
}

int WebLog::SoftDataReport(const std::string& document) {
  const Json::Value input = report::ParseInputDocument(document);
  report::CollectorFacts facts;
  facts.uid = MachineId();
  facts.sessionId = report::SessionId();
  facts.osVersion = report::OsVersionText(host_.osName(), host_.system64Bit());
  facts.ts = report::LocalEpochMillis();
  std::string url = endpoints_.funnelCollect;
  // Looked up for each report, so adding or removing the file takes effect on the next one.
  if (report::OwnFileExists(baseFolder_ + "/test")) url = endpoints_.funnelTestCollect;
  const std::string body = report::StyledJson(report::BuildCollectorDocument(input, facts));
  // A client per report keeps parallel posts apart, and a proxy set here ends with it, unlike the
  // one http_ keeps.
  CurlHttpClient client(&cancel_);
  if (const std::string proxy = ReadProxyWord(); !proxy.empty()) client.SetProxy(proxy);
  const int rc = client.Post(url, kJsonHeader, body);
  if (rc != 0) return rc;
  return client.GetResponseCode() - 200;
}

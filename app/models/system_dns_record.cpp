/*
 * Turns the saved DNS servers of one network service into JSON and back, giving no record instead
 * of throwing when the outline is wrong.
 */
#include "models/system_dns_record.h"

namespace tovrin {

Json SystemDnsRecord::toJson() const
{
    Json servers = Json::array();
    for (const QString &server : this->servers) {
        servers.push_back(server);
    }
    return Json{{"service", service}, {"servers", std::move(servers)}};
}

std::optional<SystemDnsRecord> SystemDnsRecord::fromJson(const Json &json)
{
    if (!json.is_object()) {
        return std::nullopt;
    }
    const auto service = json.find("service");
    const auto servers = json.find("servers");
    // The text test has to come before get_ref, which throws on another type.
    if (service == json.end() || !service->is_string() || service->get_ref<const std::string &>().empty()
        || servers == json.end() || !servers->is_array()) {
        return std::nullopt;
    }
    SystemDnsRecord record;
    record.service = QString::fromStdString(service->get<std::string>());
    for (const Json &item : *servers) {
        // A list without text items still gives a record, with no servers.
        if (item.is_string()) {
            record.servers.append(QString::fromStdString(item.get<std::string>()));
        }
    }
    return record;
}

} // namespace tovrin

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <benchmark/benchmark.h>
#include <map>
#include <optional>
#include <string>

namespace mebrix::bench {

// curl pins the public key (SPKI), not the certificate: "sha256//<base64 digest>" of the key that
// the TLS server on 127.0.0.1:port presents; empty when none could be read.
QString spkiPin(quint16 port);

// curl over TLS pinned to pin, past any proxy, with arguments after those. What it wrote to
// standard output, or nothing (its complaint printed) when it failed or outran timeoutMs.
std::optional<QByteArray> runCurl(const QString& pin, const QStringList& arguments, int timeoutMs);

// Wall time per iteration by name, for the ratios printed after the run.
class IterationTimes {
public:
    void record(benchmark::State& state, const char* name, double seconds);
    bool has(const char* name) const { return m_seconds.count(name) != 0; }
    double operator[](const char* name) const { return m_seconds.at(name); }

private:
    std::map<std::string, double> m_seconds;
};

} // namespace mebrix::bench

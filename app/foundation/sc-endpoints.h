#pragma once

#include <QString>

// The network addresses and identifiers the program talks to. Read from the build settings; tests hand
// their own (a loopback server). An empty address means the feature that uses it sends nothing.
struct SCEndpoints {
    QString updateHost;          // base address of the update document host
    QString webHost;             // base address of the maker's web pages
    QString postInstallUrl;      // page opened on the first run
    QString analyticsEndpoint;   // base address of the usage-event collection endpoint
    QString analyticsMeasurementId;
    QString analyticsApiSecret;

    static SCEndpoints fromBuildSettings();
};

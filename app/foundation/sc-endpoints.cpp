#include "foundation/sc-endpoints.h"

#include "foundation/sc-build-settings.h"

SCEndpoints SCEndpoints::fromBuildSettings()
{
    SCEndpoints endpoints;
    endpoints.updateHost = QString::fromUtf8(SCBuildSettings::kUpdateHost);
    endpoints.webHost = QString::fromUtf8(SCBuildSettings::kWebHost);
    endpoints.postInstallUrl = QString::fromUtf8(SCBuildSettings::kPostInstallUrl);
    endpoints.analyticsEndpoint = QString::fromUtf8(SCBuildSettings::kAnalyticsEndpoint);
    endpoints.analyticsMeasurementId = QString::fromUtf8(SCBuildSettings::kAnalyticsMeasurementId);
    endpoints.analyticsApiSecret = QString::fromUtf8(SCBuildSettings::kAnalyticsApiSecret);
    return endpoints;
}

#pragma once
// The base of a suite whose cases send to one kind of simulated site: init() starts
// a site of the case's own (its records hold that case's faxes only) and fails the
// case when it does not start; cleanup() stops it. A case that needs other options
// builds its own SimServer, and one that needs none leaves site() alone.
//
// A suite that declares init() or cleanup() itself calls these first.
#include "SimServer.h"

#include <QObject>
#include <QStringList>

#include <memory>

class SiteTest : public QObject {
    Q_OBJECT
protected:
    // The options of every case's site: none for the site's own account
    // (TestAccount.h), SecondAccount::siteOptions() for the second one.
    explicit SiteTest(const QStringList &siteOptions = {});
    ~SiteTest() override;

    // The running case's site.
    const SimServer &site() const;

protected slots:
    void init();
    void cleanup();

private:
    QStringList m_siteOptions;
    std::unique_ptr<SimServer> m_site;
};

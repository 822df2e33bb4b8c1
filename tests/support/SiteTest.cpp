/*
 * Gives each test case a fresh simulator, built from the suite's options in init() and dropped in
 * cleanup(); site() works only in between.
 */
#include "SiteTest.h"

#include <QTest>

SiteTest::SiteTest(const QStringList &siteOptions) : m_siteOptions(siteOptions) {}

SiteTest::~SiteTest() = default;

const SimServer &SiteTest::site() const
{
    // Outside a case there is no site, and the whole binary stops.
    if (!m_site)
        qFatal("site() outside a test case");
    return *m_site;
}

void SiteTest::init()
{
    m_site = std::make_unique<SimServer>(m_siteOptions);
    QVERIFY2(m_site->isRunning(), "the simulated site did not start");
}

void SiteTest::cleanup()
{
    m_site.reset();
}

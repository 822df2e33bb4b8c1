#pragma once
// The exit status of `zirired --send` from what became of its faxes. One status for
// all the recipients, the most pressing first: a request to stop, then the quota,
// then a fax that may have gone (check before sending again), then any failure.
#include "core/FaxResult.h"

#include <QList>

// results: those of the recipients tried; stopSignal: SIGINT or SIGTERM when the
// send was stopped by one, else 0.
int sendExitStatus(const QList<FaxResult> &results, int stopSignal);

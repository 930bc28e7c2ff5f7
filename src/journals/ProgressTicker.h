// Progress of a long run, reported when the percentage moves rather than on
// every row, so that a run over a hundred thousand rows does not spend its
// time printing.
#pragma once

#include "data/DatabaseCreator.h"  // data::Progress

#include <QString>

namespace journals {

class ProgressTicker {
public:
    ProgressTicker(const data::Progress& progress, QString step, int total)
        : m_progress(progress), m_step(std::move(step)), m_total(total)
    {
        report(0);
    }

    void setTotal(int total) { m_total = total; }
    void setStep(const QString& step) { m_step = step; }

    // Rows done so far; reported when the percentage changes.
    void advance(int done)
    {
        const int pct = m_total > 0 ? int(qint64(done) * 100 / m_total) : 100;
        if (pct != m_lastPct)
            report(done);
    }

    void finish(const QString& step)
    {
        if (m_progress)
            m_progress(step, m_total, m_total);
    }

private:
    void report(int done)
    {
        m_lastPct = m_total > 0 ? int(qint64(done) * 100 / m_total) : 100;
        if (m_progress)
            m_progress(m_step, done, m_total);
    }

    const data::Progress& m_progress;
    QString m_step;
    int m_total;
    int m_lastPct = -1;
};

}  // namespace journals

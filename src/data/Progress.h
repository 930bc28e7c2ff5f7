// Progress of long work: the step shown to the user and how far it is.
// The desktop shows it in a dialog that names the step, the command line on
// standard error; the core only calls the function it is given.
#pragma once

#include <QString>

#include <functional>

namespace data {

// Step names and a fraction done (`done` out of `total`).
using Progress = std::function<void(const QString& step, int done, int total)>;

// Progress of a run over many rows, reported when the percentage moves
// rather than on every row, so that a run over a hundred thousand rows does
// not spend its time reporting.
class ProgressTicker {
public:
    ProgressTicker(Progress progress, QString step, int total)
        : m_progress(std::move(progress)), m_step(std::move(step)), m_total(total)
    {
        report(0);
    }

    void setTotal(int total) { m_total = total; }
    void setStep(const QString& step) { m_step = step; }

    // Rows done so far; reported when the percentage changes.
    void advance(int done)
    {
        if (percent(done) != m_lastPct)
            report(done);
    }

    void finish(const QString& step)
    {
        if (m_progress)
            m_progress(step, m_total, m_total);
    }

private:
    int percent(int done) const { return m_total > 0 ? int(qint64(done) * 100 / m_total) : 100; }
    void report(int done)
    {
        m_lastPct = percent(done);
        if (m_progress)
            m_progress(m_step, done, m_total);
    }

    Progress m_progress;
    QString m_step;
    int m_total;
    int m_lastPct = -1;
};

}  // namespace data

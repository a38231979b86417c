#pragma once

#include <QProgressBar>

// A progress bar over fractional seconds. QProgressBar holds integers, so the bar counts
// milliseconds underneath; the caller speaks seconds in single precision.
class ReadoutBar : public QProgressBar
{
    Q_OBJECT
public:
    explicit ReadoutBar(QWidget *parent = nullptr);

    // A maximum below the current value pulls the value down to it (a shorter song opened
    // while the timer runs), instead of QProgressBar's reset to empty.
    void setMaximumSeconds(float seconds);
    void setValueSeconds(float seconds);
    // Back to the look at start-up: empty, over the design maximum of 100 seconds.
    void clear();

    float maximumSeconds() const { return m_maximum; }
    float valueSeconds() const { return m_value; }

private:
    static constexpr float kDesignMaximum = 100.0f;
    float m_maximum = kDesignMaximum;
    float m_value = 0.0f;
};

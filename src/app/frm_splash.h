#pragma once
// The start-up picture. Creating it runs the quota-library key pass.

#include <QSplashScreen>

class TFormSplash : public QSplashScreen {
    Q_OBJECT
public:
    TFormSplash();
    // Shows the picture for the given time (no event processing meanwhile), as at start-up.
    void ShowFor(int ms);
    // What the key pass could not do, one text per library (each names its file).
    QStringList keyFailures() const { return m_keyFailures; }

private:
    QStringList m_keyFailures;
};

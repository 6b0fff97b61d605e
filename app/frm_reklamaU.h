/*
 * Declares the advertisement window class and the global pointer that holds it.
 */
#pragma once

#include "TForm.h"

// The advertisement window.
class Tfrm_reklama : public TForm {
    Q_OBJECT
public:
    explicit Tfrm_reklama(QWidget* parent = nullptr);
};

extern Tfrm_reklama* frm_reklama;

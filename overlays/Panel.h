#pragma once
class QVBoxLayout;
class QWidget;

// The centred panel of a full-area overlay: at most 350 x 210, taking what the overlay gives
// up to that size, with the overlay's content stacked in the returned box between stretches.
QVBoxLayout *CentredPanel(QWidget *overlay);

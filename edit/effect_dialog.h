// The effects dialog ("Effect"): the job's picture with a selection on the
// left, the live result on the right, one tab per effect with an edit, a
// slider and a "Restore" button, "Preview", "Default", "OK" and "Cancel".
// The handlers only move values between the controls and TEffectPreview,
// which does the work.
#pragma once

#include "edit/band_view.h"
#include "effects/effect_preview.h"

#include <QDialog>

#include <array>
#include <string>

class QCheckBox;
class QPushButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QTimer;

class TForm_effect : public QDialog {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 615;
    static constexpr int ClientHeight = 375;
    static constexpr int TabCount = 12;

    explicit TForm_effect(QWidget* parent = nullptr);
    ~TForm_effect() override;

    // Binds the dialog decoder's libraries (the LibAV folder first); false
    // when they cannot be found (the caller says so).
    bool BindLibraries(const std::string& libAVFolder);

    // The job being edited and its file; set before the dialog is shown.
    TTree* Job = nullptr;
    QString FileName;
    TEffectPreview& Preview() { return preview_; }

    // Handlers.
    void FormActivate();
    void Timer1Timer();
    void SliderChange(int tab);
    void EditChange(int tab);
    void RestoreClick(int tab);
    void bsSkinButton6Click();  // selection back to the whole picture
    void bsSkinButton14Click(); // Default
    void PREVIEW_CHECKClick();
    void Image32BandChanged();
    void Button_OKClick();
    void button_cancelClick();
    // The preview with the sliders' levels on the selection.
    void Render();
    TEffectLevels SliderLevels() const;

    // Controls (member names are the designed control names).
    TBandView* Image32 = nullptr;
    TBandView* Image = nullptr;
    QPushButton* bsSkinButton6 = nullptr;
    QTabWidget* bsSkinPageControl1 = nullptr;
    QCheckBox* PREVIEW_CHECK = nullptr;
    QPushButton* bsSkinButton14 = nullptr;
    QPushButton* Button_OK = nullptr;
    QPushButton* button_cancel = nullptr;
    QTimer* Timer1 = nullptr;
    // Per tab, in tab order: Brightness, Contrast, Saturation, Mosaic, Blur,
    // Sharpen, Emboss, Noise, Old Film, Red, Green, Blue.
    QSpinBox *Edit1 = nullptr, *Edit3 = nullptr, *Edit4 = nullptr, *Edit2 = nullptr, *Edit5 = nullptr, *edit6 = nullptr,
             *edit7 = nullptr, *edit8 = nullptr, *edit9 = nullptr, *edit10 = nullptr, *edit11 = nullptr,
             *edit12 = nullptr;
    QSlider *bsSkinSlider1 = nullptr, *bsSkinSlider3 = nullptr, *bsSkinSlider4 = nullptr, *bsSkinSlider2 = nullptr,
            *bsSkinSlider5 = nullptr, *bsSkinSlider6 = nullptr, *bsSkinSlider7 = nullptr, *bsSkinSlider8 = nullptr,
            *bsSkinSlider9 = nullptr, *bsSkinSlider10 = nullptr, *bsSkinSlider11 = nullptr, *bsSkinSlider12 = nullptr;
    QPushButton *bsSkinButton1 = nullptr, *bsSkinButton3 = nullptr, *bsSkinButton4 = nullptr, *bsSkinButton2 = nullptr,
                *bsSkinButton5 = nullptr, *bsSkinButton7 = nullptr, *bsSkinButton8 = nullptr, *bsSkinButton9 = nullptr,
                *bsSkinButton10 = nullptr, *bsSkinButton11 = nullptr, *bsSkinButton12 = nullptr,
                *bsSkinButton13 = nullptr;

    QSpinBox* TabEdit(int tab) const { return tabs_[tab].edit; }
    QSlider* TabSlider(int tab) const { return tabs_[tab].slider; }
    QPushButton* TabRestore(int tab) const { return tabs_[tab].restore; }

protected:
    void showEvent(QShowEvent* event) override;
    // Every way of closing stops the timer and closes both files.
    void done(int result) override;

private:
    struct TTab {
        QSpinBox* edit = nullptr;
        QSlider* slider = nullptr;
        QPushButton* restore = nullptr;
        int TEffectLevels::*level = nullptr;
    };
    void layOut();
    void createControls();
    TViewRect selection() const;

    std::array<TTab, TabCount> tabs_{};
    int oldFilmTab_ = -1;
    bool sync_ = false;
    bool ticking_ = false;
    TEffectPreview preview_;
};

#include "skin/ImgBtn.h"

void TImgBtn::Click()
{
    if (Enabled() && Visible() && OnClick)
        OnClick();
}

/*
 * Copies the class's picture ids into a separate value, so later changes to the class data don't
 * show in it.
 */
#include "writing/report_pictures.h"

namespace qm {

ReportPictures MakeReportPictures(const ClassData& data)
{
    ReportPictures pictures;
    pictures.logo = data.logo;
    pictures.headSignature = data.headSignature;
    pictures.deputySignature = data.deputySignature;
    pictures.classPhoto = data.classPhoto;
    pictures.teacherSignatures = data.teacherSignatures;
    // Keys are copied unchanged, so they must already be trimmed and lower-case.
    pictures.named = data.pictureIds;
    return pictures;
}

}

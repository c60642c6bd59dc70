#include "school/class_data.h"

namespace qm {

bool Section::IsChanged() const
{
    return text != savedText || state != savedState || assessment != savedAssessment || scaler != savedScaler
        || assessText != savedAssessText || grade != savedGrade;
}

}

// The samples page is a form file the program carries: where each sample is
// pasted, and the page's free texts, are written there.

#include "form/samples_form.h"

#include "form/builtin_forms.h"
#include "form/form_build.h"

namespace tabulon {

std::unique_ptr<Form> buildSamplesForm(Host& host) { return buildForm(builtinForm("samples"), host, nullptr); }

}  // namespace tabulon

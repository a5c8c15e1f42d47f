#include "form/forms.h"

#include <stdexcept>

#include "form/catalogue_form.h"
#include "form/samples_form.h"

namespace tabulon {

std::unique_ptr<Form> buildForm(const FormSource& source, Host& host) {
    if (source.name == "samples") return buildSamplesForm(host);
    if (source.name == "catalogue") return buildCatalogueForm(host, source.database);
    throw std::runtime_error("unknown form \"" + source.name + "\"");
}

}  // namespace tabulon

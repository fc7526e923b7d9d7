/*
 * Copies each table default into its slot; value-initialisation leaves every modulation at zero.
 */
#include "product/engine/param_samples.h"

namespace nivora::product {

ParamSamples default_param_samples() {
    ParamSamples samples{};
    for (std::size_t i = 0; i < param_count; ++i) {
        samples[i].value = param_table()[i].default_value;
    }
    return samples;
}

} // namespace nivora::product

#pragma once

#include "VellTensor/Core/Array.hpp"
#include "VellTensor/Core/TensorError.hpp"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vell::tensor::nn {

class Module;
using ModulePtr = std::shared_ptr<Module>;
using WeightMap = std::unordered_map<std::string, array>;

struct ShapeMismatch {
    std::string key;
    Shape expected; // the module's parameter
    Shape actual;   // the weight offered for it
    bool operator==(const ShapeMismatch&) const = default;
};

// How a set of named weights fits a module tree. Lists are sorted by key.
struct WeightReport {
    std::vector<std::string> missing;    // parameters no weight was given for
    std::vector<std::string> unexpected; // weights no parameter takes
    std::vector<ShapeMismatch> mismatched;
    bool ok() const { return missing.empty() && unexpected.empty() && mismatched.empty(); }
    std::string description() const;
};

class WeightLoadError : public TensorError {
public:
    explicit WeightLoadError(WeightReport report);
    const WeightReport& report() const noexcept { return report_; }

private:
    WeightReport report_;
};

// A container of named parameters and named child modules. A parameter's path is the chain of
// child names joined by dots, ending with the parameter's name
// ("layers.3.self_attn.q_proj.weight"). Lists of layers are children named "0", "1", ...
//
// Loaded weights are shared and read-only while a model runs; a tree is filled by one caller at
// a time (loading happens under the runtime lease).
class Module {
public:
    Module() = default;
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
    virtual ~Module() = default;

    // The layer kind ("Linear", "QuantizedLinear", ...), used when swapping layers.
    virtual std::string_view kind() const { return "Module"; }
    // The forward call of single-input layers; other modules throw.
    virtual array operator()(const array& x);

    // Every parameter of the tree by path, in path order.
    std::map<std::string, array> parameters() const;
    // Parameter at a path, or nullptr.
    const array* parameter(const std::string& path) const;
    // Module at a dotted path ("" is this module), or nullptr.
    ModulePtr module(const std::string& path) const;
    const std::vector<std::pair<std::string, ModulePtr>>& children() const noexcept {
        return children_;
    }

    // Sets the given parameters in one update. Every key must name an existing parameter
    // (the whole update is refused otherwise); shapes and dtypes are taken as given.
    void update(const WeightMap& parameters);

    // Compares `weights` with the tree's parameters. Strict: any missing, unexpected or wrongly
    // shaped key throws WeightLoadError and nothing is applied. Not strict: every key that fits
    // is applied and the report lists the rest.
    WeightReport load_weights(const WeightMap& weights, bool strict = true);

    // Replaces every Linear and Embedding at a path P for which `weights` holds P + ".scales"
    // by its quantised form with the given settings; returns the replaced paths.
    std::vector<std::string> quantize_from_weights(const WeightMap& weights, int group_size,
                                                   int bits);

    void register_parameter(const std::string& name, array value);
    void register_module(const std::string& name, ModulePtr module);
    void replace_module(const std::string& name, ModulePtr module);

protected:
    // This module's own parameter; throws when absent.
    const array& param(const std::string& name) const;
    bool has_param(const std::string& name) const;
    // A child's forward call.
    array call(const std::string& child, const array& x) const;

private:
    void collect(const std::string& prefix, std::map<std::string, array>& out) const;
    array* find(const std::string& path);

    std::vector<std::pair<std::string, array>> parameters_;
    std::vector<std::pair<std::string, ModulePtr>> children_;
};

// Children "0", "1", ...; calling it runs them in order.
class Sequential : public Module {
public:
    std::string_view kind() const override { return "Sequential"; }
    void append(ModulePtr module);
    std::size_t size() const noexcept { return children().size(); }
    ModulePtr at(std::size_t index) const { return children().at(index).second; }
    array operator()(const array& x) override;
};

} // namespace vell::tensor::nn

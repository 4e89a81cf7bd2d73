#include "VellTensor/NN/Module.hpp"

#include "VellTensor/NN/Layers.hpp"

#include <algorithm>

namespace vell::tensor::nn {

std::string WeightReport::description() const {
    std::string text;
    auto list = [&](const char* title, const std::vector<std::string>& keys) {
        if (keys.empty())
            return;
        text += text.empty() ? "" : "; ";
        text += title;
        for (std::size_t i = 0; i < keys.size(); ++i)
            text += (i ? ", " : " ") + keys[i];
    };
    list("missing:", missing);
    list("unexpected:", unexpected);
    std::vector<std::string> shapes;
    for (const auto& m : mismatched) {
        shapes.push_back(m.key + " expected " + shape_string(m.expected) + ", got " +
                         shape_string(m.actual));
    }
    list("wrong shape:", shapes);
    return text;
}

WeightLoadError::WeightLoadError(WeightReport report)
    : TensorError("Weights do not fit the model: " + report.description()),
      report_(std::move(report)) {}

array Module::operator()(const array&) {
    throw TensorError(std::string(kind()) + " cannot be called with one input");
}

void Module::register_parameter(const std::string& name, array value) {
    for (auto& [key, existing] : parameters_) {
        if (key == name) {
            existing = std::move(value);
            return;
        }
    }
    parameters_.emplace_back(name, std::move(value));
}

void Module::register_module(const std::string& name, ModulePtr module) {
    if (name.empty() || name.find('.') != std::string::npos)
        throw TensorError("Invalid module name \"" + name + "\"");
    for (auto& [key, existing] : children_) {
        if (key == name)
            throw TensorError("Module \"" + name + "\" is registered twice");
    }
    children_.emplace_back(name, std::move(module));
}

void Module::replace_module(const std::string& name, ModulePtr module) {
    for (auto& [key, existing] : children_) {
        if (key == name) {
            existing = std::move(module);
            return;
        }
    }
    throw TensorError("No module \"" + name + "\" to replace");
}

const array& Module::param(const std::string& name) const {
    for (const auto& [key, value] : parameters_) {
        if (key == name)
            return value;
    }
    throw TensorError(std::string(kind()) + " has no parameter \"" + name + "\"");
}

bool Module::has_param(const std::string& name) const {
    return std::any_of(parameters_.begin(), parameters_.end(),
                       [&](const auto& p) { return p.first == name; });
}

array Module::call(const std::string& child, const array& x) const {
    const ModulePtr m = module(child);
    if (!m)
        throw TensorError("No module \"" + child + "\"");
    return (*m)(x);
}

void Module::collect(const std::string& prefix, std::map<std::string, array>& out) const {
    for (const auto& [key, value] : parameters_)
        out.emplace(prefix + key, value);
    for (const auto& [key, child] : children_) {
        if (child)
            child->collect(prefix + key + ".", out);
    }
}

std::map<std::string, array> Module::parameters() const {
    std::map<std::string, array> out;
    collect("", out);
    return out;
}

ModulePtr Module::module(const std::string& path) const {
    const Module* current = this;
    ModulePtr found;
    std::size_t start = 0;
    if (path.empty())
        return nullptr;
    while (start <= path.size()) {
        const std::size_t dot = path.find('.', start);
        const std::string name =
            path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        found = nullptr;
        for (const auto& [key, child] : current->children_) {
            if (key == name)
                found = child;
        }
        if (!found)
            return nullptr;
        current = found.get();
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    return found;
}

array* Module::find(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    Module* owner = this;
    ModulePtr keep;
    if (dot != std::string::npos) {
        keep = module(path.substr(0, dot));
        owner = keep.get();
    }
    if (!owner)
        return nullptr;
    const std::string name = dot == std::string::npos ? path : path.substr(dot + 1);
    for (auto& [key, value] : owner->parameters_) {
        if (key == name)
            return &value;
    }
    return nullptr;
}

const array* Module::parameter(const std::string& path) const {
    return const_cast<Module*>(this)->find(path);
}

void Module::update(const WeightMap& parameters) {
    std::vector<std::pair<array*, const array*>> targets;
    for (const auto& [key, value] : parameters) {
        array* target = find(key);
        if (!target)
            throw TensorError("No parameter \"" + key + "\" to update");
        targets.emplace_back(target, &value);
    }
    for (auto& [target, value] : targets)
        *target = *value;
}

WeightReport Module::load_weights(const WeightMap& weights, bool strict) {
    const std::map<std::string, array> own = parameters();
    WeightReport report;
    WeightMap fitting;
    for (const auto& [key, value] : own) {
        const auto it = weights.find(key);
        if (it == weights.end()) {
            report.missing.push_back(key);
        } else if (it->second.shape() != value.shape()) {
            report.mismatched.push_back({key, value.shape(), it->second.shape()});
        } else {
            fitting.emplace(key, it->second);
        }
    }
    for (const auto& [key, value] : weights) {
        if (!own.count(key))
            report.unexpected.push_back(key);
    }
    std::sort(report.unexpected.begin(), report.unexpected.end());
    if (strict && !report.ok())
        throw WeightLoadError(report);
    update(fitting);
    return report;
}

std::vector<std::string> Module::quantize_from_weights(const WeightMap& weights, int group_size,
                                                       int bits) {
    std::vector<std::string> replaced;
    // Depth-first over children, building each child's path.
    struct Walker {
        const WeightMap& weights;
        int group_size, bits;
        std::vector<std::string>& replaced;
        void walk(Module& parent, const std::string& prefix) {
            for (auto& [name, child] : parent.children_) {
                if (!child)
                    continue;
                const std::string path = prefix + name;
                if (weights.count(path + ".scales")) {
                    if (auto* linear = dynamic_cast<Linear*>(child.get())) {
                        child = std::make_shared<QuantizedLinear>(
                            linear->input_dims(), linear->output_dims(), linear->has_bias(),
                            group_size, bits);
                        replaced.push_back(path);
                        continue;
                    }
                    if (auto* embedding = dynamic_cast<Embedding*>(child.get())) {
                        child = std::make_shared<QuantizedEmbedding>(
                            embedding->count(), embedding->dims(), group_size, bits);
                        replaced.push_back(path);
                        continue;
                    }
                }
                walk(*child, path + ".");
            }
        }
    };
    Walker{weights, group_size, bits, replaced}.walk(*this, "");
    return replaced;
}

void Sequential::append(ModulePtr module) {
    register_module(std::to_string(children().size()), std::move(module));
}

array Sequential::operator()(const array& x) {
    array y = x;
    for (const auto& [name, child] : children())
        y = (*child)(y);
    return y;
}

} // namespace vell::tensor::nn

# Renders the golden outputs of the chat-template tests with Jinja itself, configured the way
# chat templates are conventionally rendered. Run by hand after changing a template or a
# context (needs python3-jinja2); the tests read only the committed outputs.
import json
import pathlib

from jinja2.ext import loopcontrols
from jinja2.sandbox import ImmutableSandboxedEnvironment

here = pathlib.Path(__file__).parent
data = json.loads((here / "contexts.json").read_text())


def raise_exception(message):
    raise RuntimeError(message)


def tojson(x, ensure_ascii=False, indent=None, separators=None, sort_keys=False):
    return json.dumps(x, ensure_ascii=ensure_ascii, indent=indent, separators=separators, sort_keys=sort_keys)


env = ImmutableSandboxedEnvironment(trim_blocks=True, lstrip_blocks=True, extensions=[loopcontrols])
env.filters["tojson"] = tojson
env.globals["raise_exception"] = raise_exception

for template_file in sorted(here.glob("*.jinja")):
    template = env.from_string(template_file.read_text())
    cases = dict(data["cases"])
    if template_file.stem.startswith("chatml"):
        cases.update(data["chatml-only"])
    for name, case in cases.items():
        context = {k: v for k, v in case.items() if k != "no_tools"}
        if not case.get("no_tools"):
            context["tools"] = data["tools"]
        context["bos_token"] = "<|startoftext|>"
        context["eos_token"] = "<|im_end|>"
        (here / f"{template_file.stem}.{name}.golden").write_text(template.render(**context))

"""Export: graphics drawn to PNG, SVG, PDF, EPS, JPEG, TIFF, GIF or BMP by a renderer
process, and data written as CSV, TSV, Table, List or Text; Import of
those data formats."""
import colorsys
import importlib.util
import io
import json
import math
import os
import re
import subprocess
import sys

from ..expr import Expr, Symbol, S, FAILED, is_real_number, head_name
from .. import numbers as nb
from ..printer import input_form, to_string, message_form, format_machine
from ..registry import builtin
from .common import is_list, numericize, List
from .graphics import GRAPHICS3D, split_options, graphic_options, is_graphic

PICTURES = {"PNG", "SVG", "PDF", "EPS", "JPEG", "TIFF", "GIF", "BMP"}
DATA = {"CSV", "TSV", "TABLE", "LIST", "TEXT"}
BY_EXTENSION = {"png": "PNG", "svg": "SVG", "pdf": "PDF", "eps": "EPS", "jpg": "JPEG",
                "jpeg": "JPEG", "tif": "TIFF", "tiff": "TIFF", "gif": "GIF", "bmp": "BMP",
                "csv": "CSV",
                "tsv": "TSV", "dat": "Table", "txt": "Text"}
RENDERER = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "export_render.py")
DEFAULT_WIDTH = 360
SIZES = {"Tiny": 0.5, "Small": 1.0, "Medium": 1.5, "Large": 2.5}
POINT_SIZES = {"Tiny": 2.0, "Small": 3.0, "Medium": 5.0, "Large": 8.0}
SIZED = {"Thickness": ("width", SIZES), "AbsoluteThickness": ("width", SIZES),
         "PointSize": ("size", POINT_SIZES), "AbsolutePointSize": ("size", POINT_SIZES)}


def _f(x):
    if is_real_number(x):
        v = nb.float_of(x)
        return v if math.isfinite(v) else None
    return None


def _coords(x):
    """A point or a list of points (of any depth) as nested Python lists,
    None when anything in it is not a real number."""
    if is_list(x):
        items = [_coords(a) for a in x.args]
        return None if any(i is None for i in items) else items
    return _f(x)


def _depth(c):
    d = 0
    while isinstance(c, list) and c:
        c = c[0]
        d += 1
    return d


def colour(d):
    """(r, g, b, alpha or None) of a colour directive, or None."""
    a = [_f(x) for x in d.args]
    if any(v is None for v in a):
        return None
    h = head_name(d)
    if h == "RGBColor" and len(a) in (3, 4):
        return tuple(a[:3]) + (a[3] if len(a) == 4 else None,)
    if h == "GrayLevel" and len(a) in (1, 2):
        return (a[0],) * 3 + (a[1] if len(a) == 2 else None,)
    if h == "Hue" and len(a) in (1, 3, 4):
        s, b = (a[1], a[2]) if len(a) >= 3 else (1.0, 1.0)
        return colorsys.hsv_to_rgb(a[0] % 1, s, b) + (a[3] if len(a) == 4 else None,)
    return None


class Drawing:
    """The primitives of a graphic, with the directives that apply to each
    resolved, as the renderer's plain data."""

    def __init__(self, width):
        self.width = width
        self.items = []
        self.missed = []

    def walk(self, e, st):
        if is_list(e) or head_name(e) == "GraphicsGroup":
            st = dict(st)
            for x in (e.args if is_list(e) else e.args[:1]):
                if self.directive(x, st) is False:
                    self.walk(x, st)
            return
        self.primitive(e, st)

    def directive(self, d, st):
        """Applies d to st when it is a directive; False when it is not."""
        h = head_name(d)
        if h in ("RGBColor", "GrayLevel", "Hue"):
            c = colour(d)
            if c is not None:
                st["color"] = c[:3]
                if c[3] is not None:
                    st["alpha"] = c[3]
            return c is not None
        if h == "Opacity" and d.args and _f(d.args[0]) is not None:
            st["alpha"] = _f(d.args[0])
            if len(d.args) == 2:
                self.directive(d.args[1], st)
            return True
        if h in SIZED and len(d.args) == 1:
            key, named = SIZED[h]
            t = d.args[0]
            if type(t) is Symbol and t.name in named:
                st[key] = named[t.name]
            elif _f(t) is not None:
                # relative sizes are fractions of the picture's width
                st[key] = _f(t) * (1.0 if h.startswith("Absolute") else self.width)
            return True
        if h in ("Dashing", "AbsoluteDashing") and len(d.args) == 1:
            ds = d.args[0].args if is_list(d.args[0]) else [d.args[0]]
            first = _f(ds[0]) if ds else None
            if not ds:
                st["dash"] = "-"
            elif first is not None and first == 0:
                st["dash"] = ":"
            else:
                st["dash"] = "--"
            return True
        if h == "EdgeForm":
            c = colour(d.args[0]) if d.args else None
            st["edge"] = list(c[:3]) if c else None
            return True
        if h == "FaceForm" and d.args:
            c = colour(d.args[0])
            if c:
                st["face"] = list(c[:3])
            return True
        if h == "Directive":
            for x in d.args:
                self.directive(x, st)
            return True
        return False

    def add(self, kind, st, **data):
        item = {"kind": kind, "color": list(st.get("color", (0, 0, 0))),
                "alpha": st.get("alpha", 1.0), "width": st.get("width", 1.0),
                "dash": st.get("dash", "-"), "size": st.get("size", 4.0),
                "edge": st.get("edge", "none" if kind == "polygon" else None),
                "face": st.get("face")}
        item.update(data)
        self.items.append(item)

    def primitive(self, p, st):
        h = head_name(p)
        a = p.args if type(p) is Expr else ()
        c = _coords(a[0]) if a and h != "Text" else None
        if not a and h in ("Rectangle", "Circle", "Disk"):
            # the defaults: the unit square {0, 0}-{1, 1}, the unit circle about {0, 0}
            c = [0.0, 0.0]
        if h in ("Line", "Arrow") and c is not None and len(a) == 1:
            for run in (c if _depth(c) == 3 else [c]):
                self.add(h.lower(), st, pts=run)
            return
        if h == "Point" and c is not None and len(a) == 1:
            self.add("point", st, pts=c if _depth(c) == 2 else [c])
            return
        if h == "Polygon" and c is not None and len(a) == 1:
            # the polygons of one primitive lie side by side (bands, a surface)
            for poly in (c if _depth(c) == 3 else [c]):
                self.add("polygon", st, pts=poly, tiled=_depth(c) == 3)
            return
        if h == "Rectangle" and c is not None and len(a) in (0, 1, 2):
            q = _coords(a[1]) if len(a) == 2 else [c[0] + 1, c[1] + 1]
            if q is not None:
                self.add("polygon", st, pts=[c, [q[0], c[1]], q, [c[0], q[1]]])
                return
        if h in ("Circle", "Disk") and c is not None and len(a) in (0, 1, 2, 3):
            r = _coords(a[1]) if len(a) >= 2 else 1.0
            r = [r, r] if isinstance(r, float) else r
            ang = _coords(a[2]) if len(a) == 3 else [0.0, 2 * math.pi]
            if r is not None and ang is not None:
                self.add(h.lower(), st, center=c, radii=r, angles=ang)
                return
        if h == "Text" and len(a) >= 2 and _coords(a[1]) is not None:
            t = a[0]
            self.add("text", st, text=t if type(t) is str else to_string(t), at=_coords(a[1]))
            return
        self.missed.append(message_form(p) if len(message_form(p)) < 40
                           else message_form(p)[:37] + "...")


def _extent_ratio(items):
    """Height over width of what the primitives cover (AspectRatio ->
    Automatic with no PlotRange), None when nothing has an extent."""
    xs, ys = [], []
    for it in items:
        if "center" in it:
            (cx, cy), (rx, ry) = it["center"], it["radii"]
            xs += [cx - rx, cx + rx]
            ys += [cy - ry, cy + ry]
        for p in it.get("pts", ()):
            xs.append(p[0])
            ys.append(p[1])
        if "at" in it:
            xs.append(it["at"][0])
            ys.append(it["at"][1])
    if not xs or max(xs) - min(xs) <= 0 or max(ys) - min(ys) <= 0:
        return None
    return (max(ys) - min(ys)) / (max(xs) - min(xs))


def opts_of(g, extra):
    out = dict(graphic_options(g))
    out.update(extra)
    return out


def picture(g, extra, ev=None):
    """The renderer's description of graphic g."""
    opts = opts_of(numericize(g, None) or g, extra)
    if ev is not None:
        # an option's value may be a numeric expression (GoldenRatio^(-1))
        opts = {n: ev.evaluate(v) for n, v in opts.items()}
    size = opts.get("ImageSize")
    w, h = DEFAULT_WIDTH, None
    if _f(size) is not None:
        w = _f(size)
    elif is_list(size) and len(size.args) == 2 and all(_f(x) for x in size.args):
        w, h = _f(size.args[0]), _f(size.args[1])
    three = g.head is GRAPHICS3D
    d = Drawing(w)
    d.walk(numericize(g.args[0], None) or g.args[0], {})
    pr = _coords(opts["PlotRange"]) if "PlotRange" in opts else None
    if h is None:
        ar = _f(opts.get("AspectRatio"))
        if ar is None and isinstance(pr, list) and _depth(pr) == 2 and not three:
            ar = (pr[1][1] - pr[1][0]) / max(pr[0][1] - pr[0][0], 1e-300)
        if ar is None and pr is None and not three:
            ar = _extent_ratio(d.items)
        ar = ar if ar is not None else (1.0 if three else 2 / (1 + math.sqrt(5)))
        h = w * min(max(ar, 0.05), 20)

    def text(k):
        v = opts.get(k)
        if v is None or v is S("None"):
            return None
        return v if type(v) is str else to_string(v)

    labels = opts.get("AxesLabel")
    labels = [x if type(x) is str else to_string(x) for x in labels.args] \
        if is_list(labels) else ([text("AxesLabel")] if text("AxesLabel") else [])
    return {"dim": 3 if three else 2, "size": [int(round(w)), int(round(h))],
            "items": d.items, "missed": d.missed, "range": pr, "labels": labels,
            "title": text("PlotLabel"), "axes": opts.get("Axes") is S("True"),
            "frame": opts.get("Frame") is S("True"),
            "equal": not three and (opts.get("AspectRatio", S("Automatic")) is S("Automatic")),
            "grid": _grid(opts.get("GridLines")),
            "ticks": _ticks(opts.get("Ticks")),
            "framelabel": _frame_label(opts.get("FrameLabel")),
            "origin": _coords(opts.get("AxesOrigin")) if "AxesOrigin" in opts else None,
            "box": _coords(opts.get("BoxRatios")) if "BoxRatios" in opts else None,
            "view": _view_point(opts.get("ViewPoint")),
            "lit": opts.get("Lighting") not in (S("None"), S("False"))}


def _places(v):
    """An axis' ticks or grid lines: "auto", None, or [(place, label)]."""
    if v is None or v in (S("Automatic"), S("True")):
        return "auto"
    if not is_list(v):
        return None
    out = []
    for t in v.args:
        place = _f(t.args[0]) if is_list(t) and t.args else _f(t)
        if place is None:
            continue
        label = t.args[1] if is_list(t) and len(t.args) >= 2 else None
        out.append((place, None if label is None else label if type(label) is str
                    else to_string(label)))
    return out


def _pair(v):
    if v is None or v in (S("Automatic"), S("True")):
        return ["auto", "auto"]
    if v in (S("None"), S("False")):
        return [None, None]
    if is_list(v) and len(v.args) == 2:
        return [_places(x) if x not in (S("None"), S("False")) else None for x in v.args]
    return ["auto", "auto"]


def _grid(v):
    return [None, None] if v is None else _pair(v)


def _ticks(v):
    return _pair(v)


def _frame_label(v):
    if v is None or v is S("None"):
        return []
    items = v.args if is_list(v) else [v]
    return [None if x is S("None") else x if type(x) is str else to_string(x) for x in items[:2]]


def _view_point(v):
    # the language's default place of the viewer, in the box's coordinates
    c = _coords(v) if v is not None else None
    ok = isinstance(c, list) and len(c) == 3 and all(isinstance(x, float) for x in c) and any(c)
    return c if ok else [1.3, -2.4, 2.0]


def _python():
    """An interpreter with matplotlib: this one, or Debian's."""
    if importlib.util.find_spec("matplotlib") is not None:
        return sys.executable
    return "/usr/bin/python3" if os.access("/usr/bin/python3", os.X_OK) else sys.executable


def render(ev, name, fmt, desc):
    desc = dict(desc, file=name, format=fmt.lower())
    try:
        # -I: the script's own folder (this package, whose numbers.py would shadow
        # the standard one) stays off the module path.
        r = subprocess.run([_python(), "-I", RENDERER], input=json.dumps(desc).encode(),
                           capture_output=True, timeout=300)
    except (OSError, subprocess.TimeoutExpired):
        r = None
    if r is not None and r.returncode == 0:
        return True
    if r is not None and r.returncode == 2:
        ev.message("Export", "nomod", "Rendering needs Python's matplotlib "
                   "(Debian's python3-matplotlib).")
    else:
        ev.message("Export", "nffil", "File %s not found during Export." % name)
    return False


def number_text(x):
    if type(x) is float:
        return repr(x) if math.isfinite(x) else format_machine(x)
    return to_string(x) if type(x) is str else input_form(x)


def data_text(fmt, x):
    """The file's text for data formats."""
    if fmt == "TEXT":
        return (x if type(x) is str else to_string(x)) + ("" if type(x) is str else "\n")
    rows = x.args if is_list(x) else [x]
    if fmt == "LIST":
        return "".join(number_text(r) + "\n" for r in rows)
    sep = {"CSV": ",", "TSV": "\t", "TABLE": "\t"}[fmt]
    out = []
    for r in rows:
        cells = r.args if is_list(r) else [r]
        texts = [number_text(c) for c in cells]
        if fmt == "CSV":
            texts = ['"%s"' % t.replace('"', '""') if (',' in t or '"' in t or '\n' in t)
                     else t for t in texts]
        out.append(sep.join(texts) + "\n")
    return "".join(out)


def writable(name):
    path = os.path.abspath(name)
    folder = os.path.dirname(path)
    if not os.path.isdir(folder) or not os.access(folder, os.W_OK) or os.path.isdir(path):
        return False
    return not os.path.exists(path) or os.access(path, os.W_OK)


def file_format(ev, who, name, given, known):
    """The format of Import or Export: the one given, else the one of the
    file name's extension; None with the message when there is none of
    the known ones, or no file name."""
    if type(name) is not str or not name:
        ev.message(who, "chtype", "First argument %s is not a valid file specification."
                   % message_form(name))
        return None
    if given is not None:
        if type(given) is not str or given.upper() not in known:
            ev.message(who, "fmt", "%s is not a known format." % message_form(given))
            return None
        return given
    ext = os.path.splitext(name)[1][1:].lower()
    if ext not in BY_EXTENSION or BY_EXTENSION[ext].upper() not in known:
        ev.message(who, "infer", "Cannot infer format of file %s." % name)
        return None
    return BY_EXTENSION[ext]


@builtin("Export", args=(2, 3), options=True)
def _export(ev, ex):
    pos, opts = split_options(ex.args)
    if len(pos) not in (2, 3):
        # data that is itself a rule, taken for an option
        return None
    name, x = pos[0], pos[1]
    fmt = file_format(ev, "Export", name, pos[2] if len(pos) == 3 else None, PICTURES | DATA)
    if fmt is None:
        return FAILED
    kind = fmt.upper()
    if (kind in PICTURES) != is_graphic(x):
        ev.message("Export", "type", "%s cannot be exported to the \"%s\" format."
                   % (head_name(x) or message_form(x), fmt))
        return FAILED
    if not writable(name):
        ev.message("Export", "nffil", "File %s not found during Export." % name)
        return FAILED
    if kind in PICTURES:
        return name if render(ev, name, kind, picture(x, dict(opts), ev)) else FAILED
    try:
        with open(name, "w", encoding="utf-8") as fh:
            fh.write(data_text(kind, x))
    except OSError:
        ev.message("Export", "nffil", "File %s not found during Export." % name)
        return FAILED
    return name


# ------------------------------------------------------------------ Import of data

_NUMBER = re.compile(r"[+-]?(?:\d+\.?\d*|\.\d+)(?:(?:[eE]|\*\^)[+-]?\d+)?")


def field_value(t):
    """A field of a data file: a number when its text is one, else the
    text itself."""
    u = t.strip()
    if not _NUMBER.fullmatch(u):
        return t
    if re.fullmatch(r"[+-]?\d+", u):
        return int(u)
    try:
        v = float(u.replace("*^", "e"))
    except ValueError:
        return t
    return v if math.isfinite(v) else t


def data_value(fmt, text):
    """The expression Import gives for a data file's text."""
    if fmt == "TEXT":
        return text[:-2] if text.endswith("\r\n") else text[:-1] if text.endswith("\n") else text
    lines = text.splitlines()
    if fmt == "LINES":
        return List(lines)
    if fmt == "LIST":
        return List([field_value(x) for x in lines])
    if fmt == "TABLE":
        return List([List([field_value(x) for x in line.split()]) for line in lines])
    import csv
    rows = csv.reader(io.StringIO(text), delimiter="," if fmt == "CSV" else "\t")
    return List([List([field_value(x) for x in row]) for row in rows])


IMPORTED = {"CSV", "TSV", "TABLE", "LIST", "TEXT", "LINES"}


@builtin("Import", args=(1, 2), options=True)
def _import(ev, ex):
    pos, _ = split_options(ex.args)
    if len(pos) not in (1, 2):
        return None
    name = pos[0]
    fmt = file_format(ev, "Import", name, pos[1] if len(pos) == 2 else None, IMPORTED)
    if fmt is None:
        return FAILED
    # the user's own file, relative to Directory[]
    try:
        with open(name, encoding="utf-8-sig", errors="surrogateescape", newline="") as fh:
            text = fh.read()
    except OSError:
        ev.message("Import", "nffil", "File not found during Import.")
        return FAILED
    return data_value(fmt.upper(), text)


@builtin("ImportString", args=(1, 2), options=True, only=2)
def _import_string(ev, ex):
    text, fmt = ex.args
    if type(text) is not str:
        return None
    if type(fmt) is not str or fmt.upper() not in IMPORTED:
        ev.message("ImportString", "fmt", "%s is not a known format." % message_form(fmt))
        return FAILED
    return data_value(fmt.upper(), text)


@builtin("ExportString", args=2, options=True)
def _export_string(ev, ex):
    pos, _ = split_options(ex.args)
    if len(pos) != 2:
        return None
    x, fmt = pos
    if type(fmt) is not str or fmt.upper() not in DATA:
        ev.message("ExportString", "fmt", "%s is not a known format." % message_form(fmt))
        return FAILED
    text = data_text(fmt.upper(), x)
    # a string holds the lines, without the file's last line end
    return text[:-1] if text.endswith("\n") else text

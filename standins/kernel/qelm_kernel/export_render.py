"""Draws one graphic, described as JSON on standard input, to a file with
matplotlib (Agg, no display). Run as a program by Export, so that the
kernel neither loads matplotlib nor shares its fate. Exit status: 0 drawn,
2 no matplotlib, 3 the file could not be written."""
import json
import math
import sys


def main():
    desc = json.load(sys.stdin)
    try:
        import matplotlib
        matplotlib.use("Agg")
        from matplotlib import pyplot as plt
        from matplotlib import patches
    except ImportError:
        return 2
    w, h = desc["size"]
    fig = plt.figure(figsize=(w / 72.0, h / 72.0), dpi=72)
    three = desc["dim"] == 3
    ax = fig.add_subplot(111, projection="3d") if three else fig.add_subplot(111)
    faces = []
    for it in desc["items"]:
        art = draw(ax, it, three, patches)
        if three and it["kind"] == "polygon":
            faces.append((art, it))
    dress(ax, desc, three)
    if three and desc.get("lit", True):
        shade(ax, faces, desc)
    fig.tight_layout(pad=0.4)
    try:
        if desc["format"] in ("gif", "bmp"):
            # drawn as PNG, converted: matplotlib writes neither itself
            import io
            from PIL import Image
            buf = io.BytesIO()
            fig.savefig(buf, format="png", dpi=72)
            buf.seek(0)
            im = Image.open(buf).convert("RGB")
            if desc["format"] == "gif":
                im = im.convert("P", palette=Image.ADAPTIVE)
            im.save(desc["file"], format=desc["format"].upper())
        else:
            fig.savefig(desc["file"], format=desc["format"], dpi=72)
    except (OSError, ValueError, ImportError):
        return 3
    return 0


def draw(ax, it, three, patches):
    col, alpha = it["color"], it["alpha"]
    if it["kind"] in ("line", "arrow"):
        cols = list(zip(*it["pts"]))
        line = ax.plot(*cols, color=col, alpha=alpha, linewidth=it["width"],
                       linestyle=it["dash"])
        if it["kind"] == "arrow" and len(it["pts"]) >= 2 and not three:
            (x0, y0), (x1, y1) = it["pts"][-2][:2], it["pts"][-1][:2]
            ax.annotate("", xy=(x1, y1), xytext=(x0, y0),
                        arrowprops=dict(arrowstyle="-|>", color=col, lw=it["width"]))
        return line
    if it["kind"] == "point":
        cols = list(zip(*it["pts"]))
        return ax.plot(*cols, linestyle="none", marker="o", markersize=it["size"],
                       color=col, alpha=alpha)
    if it["kind"] == "polygon":
        edge = it["edge"] if it["edge"] not in ("none", None) else "none"
        face = it["face"] or col
        if three:
            from mpl_toolkits.mplot3d.art3d import Poly3DCollection
            faces = Poly3DCollection([it["pts"]], facecolors=[face], edgecolors=edge,
                                     alpha=alpha, linewidths=0.3)
            ax.add_collection3d(faces)
            return faces
        # without an edge, opaque polygons side by side (a contour plot's
        # bands) are outlined in their own colour, so that no seams show
        seamless = edge == "none" and alpha == 1 and it.get("tiled")
        return ax.add_patch(patches.Polygon(it["pts"], closed=True, facecolor=face,
                                            edgecolor=face if seamless else edge, alpha=alpha,
                                            linewidth=0.4 if seamless else 1.0))
    if it["kind"] in ("circle", "disk"):
        (cx, cy), (rx, ry) = it["center"][:2], it["radii"][:2]
        a0, a1 = it["angles"]
        n = max(8, int(abs(a1 - a0) / (2 * math.pi) * 180))
        ts = [a0 + (a1 - a0) * i / n for i in range(n + 1)]
        xs = [cx + rx * math.cos(t) for t in ts]
        ys = [cy + ry * math.sin(t) for t in ts]
        if it["kind"] == "circle":
            return ax.plot(xs, ys, color=col, alpha=alpha, linewidth=it["width"],
                           linestyle=it["dash"])
        if abs(a1 - a0) < 2 * math.pi - 1e-9:
            xs, ys = [cx] + xs, [cy] + ys
        return ax.fill(xs, ys, color=col, alpha=alpha, linewidth=0)
    if it["kind"] == "text":
        at = it["at"]
        if not three:
            # a text's place counts for the range, as a line's points do
            ax.update_datalim([at[:2]])
        return ax.text(*at, it["text"], color=col, ha="center", va="center")
    return None


def light_of(vp):
    """The light's direction: from above the viewer's left shoulder."""
    v = (vp[0] - vp[1], vp[0] + vp[1], 2 * vp[2])
    n = math.sqrt(sum(c * c for c in v)) or 1.0
    return [c / n for c in v]


def shade(ax, faces, desc):
    """Each face lit by the angle its normal makes with the light, both
    sides alike, measured in the box so that a flat box's faces are lit as
    they are seen."""
    lims = [ax.get_xlim(), ax.get_ylim(), ax.get_zlim()]
    span = [max(b - a, 1e-300) for a, b in lims]
    box = desc["box"] or span
    top = max(box)
    box = [b / top for b in box]
    light = light_of(desc["view"])
    for art, it in faces:
        p = [[(q[m] - lims[m][0]) / span[m] * box[m] for m in range(3)] for q in it["pts"]]
        if len(p) < 3:
            continue
        a, b, c = p[0], p[1], p[-1]
        u = [b[m] - a[m] for m in range(3)]
        w = [c[m] - a[m] for m in range(3)]
        n = [u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]]
        length = math.sqrt(sum(x * x for x in n)) or 1.0
        lit = abs(sum(n[m] * light[m] for m in range(3))) / length
        base = it["face"] or it["color"]
        art.set_facecolor([min(1.0, (0.35 + 0.65 * lit) * x) for x in base[:3]])


def padded(r):
    """A range with the language's default padding, 2% of it each side, so
    that what lies on its edge is seen whole."""
    pad = 0.02 * (r[1] - r[0])
    return r[0] - pad, r[1] + pad


def dress(ax, desc, three):
    pr = desc["range"]
    ax.autoscale_view()
    if isinstance(pr, list) and pr and isinstance(pr[0], list):
        setters = [ax.set_xlim, ax.set_ylim] + ([ax.set_zlim] if three else [])
        for s, r in zip(setters, pr):
            if isinstance(r, list) and len(r) == 2:
                s(*padded(r))
    elif isinstance(pr, list) and len(pr) == 2:
        (ax.set_zlim if three else ax.set_ylim)(*padded(pr))
    if desc["equal"]:
        ax.set_aspect("equal", adjustable="datalim")
    labels = desc["labels"]
    setters = [ax.set_xlabel, ax.set_ylabel] + ([ax.set_zlabel] if three else [])
    for s, t in zip(setters, labels):
        if t:
            s(t)
    if desc["title"]:
        ax.set_title(desc["title"])
    if three:
        if not desc["box"]:
            # BoxRatios -> Automatic: the ranges' own proportions
            desc["box"] = [max(b - a, 1e-300) for a, b in
                           (ax.get_xlim(), ax.get_ylim(), ax.get_zlim())]
        ax.set_box_aspect(desc["box"])
        vp = desc["view"]
        ax.view_init(elev=math.degrees(math.atan2(vp[2], math.hypot(vp[0], vp[1]))),
                     azim=math.degrees(math.atan2(vp[1], vp[0])))
        if not desc["axes"]:
            ax.set_axis_off()
        return
    if not desc["axes"] and not desc["frame"]:
        ax.set_axis_off()
    elif not desc["frame"]:
        ox, oy = (desc["origin"] or [0, 0])[:2]
        # an origin outside the range would put the axes outside the picture
        ox = min(max(ox, min(ax.get_xlim())), max(ax.get_xlim()))
        oy = min(max(oy, min(ax.get_ylim())), max(ax.get_ylim()))
        ax.spines["top"].set_visible(False)
        ax.spines["right"].set_visible(False)
        ax.spines["left"].set_position(("data", ox))
        ax.spines["bottom"].set_position(("data", oy))
    for m, t in enumerate(desc["ticks"]):
        axis = ax.xaxis if m == 0 else ax.yaxis
        if t is None:
            axis.set_ticks([])
        elif t != "auto":
            axis.set_ticks([p for p, _ in t])
            axis.set_ticklabels(["%g" % p if lab is None else lab for p, lab in t])
    xl, yl = ax.get_xlim(), ax.get_ylim()
    for m, t in enumerate(desc["grid"]):
        if t is None:
            continue
        along = xl if m == 0 else yl
        at = (ax.get_xticks() if m == 0 else ax.get_yticks()) if t == "auto" else [p for p, _ in t]
        for p in at:
            if min(along) <= p <= max(along):
                line = ([p, p], yl) if m == 0 else (xl, [p, p])
                ax.plot(*line, color="0.85", linewidth=0.6, zorder=0.5)
    ax.set_xlim(xl)
    ax.set_ylim(yl)
    if desc["frame"]:
        fns = [ax.set_xlabel, ax.set_ylabel]
        for fn, t in zip(fns, desc["framelabel"]):
            if t:
                fn(t)


if __name__ == "__main__":
    sys.exit(main())

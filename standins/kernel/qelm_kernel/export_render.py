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
    for it in desc["items"]:
        draw(ax, it, three, patches)
    dress(ax, desc, three)
    fig.tight_layout(pad=0.4)
    try:
        fig.savefig(desc["file"], format=desc["format"], dpi=72)
    except (OSError, ValueError):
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
            return ax.add_collection3d(Poly3DCollection([it["pts"]], facecolors=[face],
                                                        edgecolors=edge, alpha=alpha,
                                                        linewidths=0.3))
        return ax.add_patch(patches.Polygon(it["pts"], closed=True, facecolor=face,
                                            edgecolor=edge, alpha=alpha))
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
        if desc["box"]:
            ax.set_box_aspect(desc["box"])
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
    if desc["grid"]:
        ax.grid(True)


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
"""How the haze network's per-pixel gain K turns an error of its haze colour A
into a loss, measured on the dehazer's four validation photos only (the
crops, frame and dark-channel reference of scripts/haze_colour_study.py:
256 x 256 at full and half size in the runner's 64-pixel frame, 16 crops a
setting, the dark channel at its best radius for each crop).

  sensitivity FILE      the network with the true A moved along realistic
                        directions (brighter in every channel; nearer grey,
                        the weakest channel of a tinted haze raised most), by
                        -0.05 to +0.15, beside the dark-channel method given
                        the same A; and which part of the solve loses it: K
                        made for the wrong A but applied with the right one,
                        the reverse, the smoothed dark-channel prior alone,
                        and the best one K per pixel could do with that A
  networks FILE...      each network's validation margin over the dark
                        channel and crops won of 64, with its own A, the true
                        one, and the true one 0.1 too bright or too grey (a
                        grey haze: too bright)
  heldout FILE FOLDER [SHIPPED]
                        the held-out crops of scripts/fixtures/retouch-images.py
                        (its retouch folder): FILE with its own A against the
                        dark channel at its best radius (and SHIPPED beside it);
                        run once a design is chosen on validation

Run with the training script beside it (python3-torch, python3-opencv)."""

import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import haze_colour_study as study  # noqa: E402
import train_retouch_networks as training  # noqa: E402

F = study.FRAME


def bright(airlight, d):
    """Brighter by d in every channel."""
    return airlight + d


def greyer(airlight, d):
    """Nearer grey: the weakest channel of a tinted haze raised by d, the
    strongest not at all (none for a grey haze)."""
    span = airlight.max() - airlight.min()
    if span < 1e-6:
        return None
    return airlight + d * (airlight.max() - airlight) / span


ERRORS = [("bright", bright, d) for d in (-0.05, 0.05, 0.10, 0.15)] + [
    ("greyer", greyer, d) for d in (0.05, 0.10, 0.15)]


def as_light(a, n):
    import torch
    return torch.from_numpy(np.tile(np.asarray(a, np.float32), (n, 1))).view(-1, 3, 1, 1)


def best_gain(x, y, a):
    """The one K per pixel that brings x nearest y for the haze colour a
    (least squares over the three channels, not smoothed)."""
    import torch
    d = x - a
    k = ((y - x) * d).sum(1, keepdim=True) / torch.clamp((d * d).sum(1, keepdim=True), min=1e-6)
    return torch.clamp(k, 0.0, 20.0)


def dark_channel_at(x, y, light):
    """The dark-channel method given the haze colour `light` (RGB in [0, 1]),
    at its best radius for each crop: PSNR with and without its 0.7 gamma."""
    import cv2
    with_gamma, without = [], []
    bgr_light = np.asarray(light, np.float64)[::-1] * 255.0
    for i in range(len(x)):
        hazy, clean = study.to_bgr8(x[i, :, F:-F, F:-F]), study.to_bgr8(y[i, :, F:-F, F:-F])
        with_gamma.append(max(cv2.PSNR(study.dark_channel(hazy, r, light=bgr_light)[0], clean)
                              for r in study.RADII))
        without.append(max(cv2.PSNR(study.dark_channel(hazy, r, light=bgr_light, gamma=False)[0], clean)
                           for r in study.RADII))
    return np.array(with_gamma), np.array(without)


def sensitivity(path):
    import torch
    net = study.shipped_network(path)
    sets = study.validation()
    columns = ["network", "K(A') with A", "K(A) with A'", "prior alone", "best K for A'",
               "dark channel at A'", "the same, no gamma"]
    print("error | " + " | ".join(columns) + "   (mean PSNR over the setting's 16 crops, in brackets the margin"
          " over the dark channel at its own A and best radius)")
    totals = {}
    for name, airlight, x, y, ref, _ in sets:
        n = len(x)
        true = as_light(airlight, n)
        with torch.no_grad():
            f = net.features(x)
            k_true = net.haze_gain(x, true, f)
            base = {
                "network": study.psnr(x * (1 + k_true) - k_true * true, y),
                "prior alone": study.psnr(x * (1 + net.haze_gain(x, true, f, learnt=False))
                                          - net.haze_gain(x, true, f, learnt=False) * true, y),
                "best K for A'": study.psnr(x + best_gain(x, y, true) * (x - true), y),
            }
        dc, dc_plain = dark_channel_at(x, y, airlight)
        ideal = base["best K for A'"].mean()
        print(f"{name}, true A {' '.join(f'{v:.2f}' for v in airlight)}: dark channel at its own A {ref.mean():.2f};"
              f" at the true A {dc.mean():.2f} (no gamma {dc_plain.mean():.2f}); network {base['network'].mean():.2f},"
              f" prior alone {base['prior alone'].mean():.2f}, best K {ideal:.2f}")
        for label, move, d in ERRORS:
            wrong_a = move(airlight, d)
            if wrong_a is None:
                continue
            wrong_a = np.clip(wrong_a, 0.3, 1.0)
            wrong = as_light(wrong_a, n)
            with torch.no_grad():
                k_wrong = net.haze_gain(x, wrong, f)
                prior = net.haze_gain(x, wrong, f, learnt=False)
                row = {
                    "network": study.psnr(x * (1 + k_wrong) - k_wrong * wrong, y),
                    "K(A') with A": study.psnr(x * (1 + k_wrong) - k_wrong * true, y),
                    "K(A) with A'": study.psnr(x * (1 + k_true) - k_true * wrong, y),
                    "prior alone": study.psnr(x * (1 + prior) - prior * wrong, y),
                    "best K for A'": study.psnr(x + best_gain(x, y, wrong) * (x - wrong), y),
                }
                ratio = float((k_wrong[:, :1, F:-F, F:-F].mean() / k_true[:, :1, F:-F, F:-F].mean()))
                prior_true = net.haze_gain(x, true, f, learnt=False)
                prior_ratio = float(prior[:, :1, F:-F, F:-F].mean() / prior_true[:, :1, F:-F, F:-F].mean())
            row["dark channel at A'"], row["the same, no gamma"] = dark_channel_at(x, y, wrong_a)
            key = f"{label} {d:+.2f}"
            print(f"  {key:12s} " + " | ".join(f"{row[c].mean():5.2f} ({(row[c] - ref).mean():+5.2f})" for c in columns)
                  + f"   mean K {ratio:.2f} x its value at A (prior {prior_ratio:.2f} x)", flush=True)
            for c in columns:
                totals.setdefault(key, {}).setdefault(c, []).append(row[c] - ref)
    print("over the settings (margin over the dark channel at its own A and best radius):")
    for key, cols in totals.items():
        print(f"  {key:12s} " + " | ".join(f"{c} {np.mean(cols[c]):+.2f}" for c in columns))


def networks(paths):
    """Validation with the network's own A, the true one, and the true one
    brighter by 0.1 or 0.1 nearer grey."""
    import torch
    sets = study.validation()
    lights = {"own A": lambda a: None, "true A": lambda a: a, "bright +0.10": lambda a: np.clip(bright(a, 0.1), 0.3, 1),
              "greyer +0.10": lambda a: np.clip(greyer(a, 0.1) if greyer(a, 0.1) is not None else bright(a, 0.1), 0.3, 1)}
    for path in paths:
        net = study.shipped_network(path)
        for tag, light in lights.items():
            rows = []
            for name, airlight, x, y, ref, _ in sets:
                given = light(airlight)
                with torch.no_grad():
                    out, a = net.solve(x, None if given is None else as_light(given, len(x)))
                err = float(np.abs(a.view(-1, 3).numpy() - airlight).mean())
                rows.append((name, err, study.psnr(out, y), ref))
            print(f"{path} ({tag}): " + study.summary(rows), flush=True)


def held_out(path, folder, shipped=None):
    import cv2
    import torch
    nets = [("candidate", study.shipped_network(path))]
    if shipped:
        nets.append(("shipped", study.shipped_network(shipped)))
    print(f"{'case':18s} {'dark ch.':>8s} " + " ".join(f"{tag:>16s}" for tag, _ in nets) + "   A true / "
          + " / ".join(tag for tag, _ in nets))
    scores = {tag: [] for tag, _ in nets}
    refs = []
    for photo in ("coffee", "chelsea", "astronaut"):
        clean = cv2.imread(os.path.join(folder, photo + "_clean.png"))
        if clean is None:
            raise SystemExit(f"{folder}: no {photo}_clean.png (run scripts/fixtures/retouch-images.py)")
        for name, suffix, airlight in study.HELD_OUT_SETTINGS:
            hazy = cv2.imread(os.path.join(folder, photo + suffix + ".png"))
            if hazy is None:
                raise SystemExit(f"{folder}: no {photo + suffix}.png")
            ref, _ = max(study.reference(hazy, clean))
            refs.append(ref)
            x = torch.from_numpy(np.pad(hazy[..., ::-1].astype(np.float32) / 255.0,
                                        ((F, F), (F, F), (0, 0))).transpose(2, 0, 1).copy())[None]
            y = torch.from_numpy(np.pad(clean[..., ::-1].astype(np.float32) / 255.0,
                                        ((F, F), (F, F), (0, 0))).transpose(2, 0, 1).copy())[None]
            row, lights = f"{photo + ' ' + name:18s} {ref:8.2f}", []
            for tag, net in nets:
                with torch.no_grad():
                    out, a = net.solve(x)
                p = float(study.psnr(out, y)[0])
                scores[tag].append(p)
                row += f" {p:7.2f} ({p - ref:+6.2f})"
                lights.append(" ".join(f"{v:.2f}" for v in a.view(3).numpy()))
            print(row + "   " + " ".join(f"{v:.2f}" for v in airlight) + " / " + " / ".join(lights), flush=True)
    refs = np.array(refs)
    print(f"mean: dark channel {refs.mean():.2f} dB; " + "; ".join(
        f"{tag} {np.mean(v):.2f} dB, {int((np.array(v) >= refs).sum())} of 12 won, worst "
        f"{(np.array(v) - refs).min():+.2f}" for tag, v in scores.items()))


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in ("sensitivity", "networks", "heldout"):
        raise SystemExit(__doc__)
    missing = [p for p in sys.argv[2:] if sys.argv[1] != "heldout" and not os.path.isfile(p)]
    if missing:
        raise SystemExit("no such file: " + " ".join(missing))
    if sys.argv[1] == "sensitivity":
        if len(sys.argv) != 3:
            raise SystemExit("sensitivity FILE")
        sensitivity(sys.argv[2])
    elif sys.argv[1] == "networks":
        networks(sys.argv[2:])
    else:
        if len(sys.argv) not in (4, 5) or not os.path.isfile(sys.argv[2]) or not os.path.isdir(sys.argv[3]):
            raise SystemExit("heldout FILE FOLDER [SHIPPED]")
        held_out(sys.argv[2], sys.argv[3], sys.argv[4] if len(sys.argv) == 5 else None)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Trains the AI Retouch panel's three networks and writes the ONNX files that
the application compiles in (resources/retouchmodels/):

  lowlight_12_12_cv.onnx        low-light recovery
  dehaze_aod_256_256_cv.onnx    haze removal
  denoise_dudenet_512_512_cv.onnx noise reduction

Each network takes one 1 x 3 x H x W RGB image in [0, 1] and returns the same
layout, as OpenCV's dnn module (4.6, ONNX opset 11) runs it in the
application. The low-light network sees images padded to multiples of 12 (it
works at 1/4 and 1/12 of the size); the other two take any size and keep
every layer at full size (dilated convolutions), because OpenCV cannot size a
layer from another layer's shape at run time.

Photographs (all from Debian 12 packages, none downloaded), split by photo:

  training, from opencv-doc 4.6.0 (/usr/share/doc/opencv-doc/examples/data,
  OpenCV's sample data, Apache-2.0 / BSD-3-Clause per the package's copyright
  file): aero1.jpg aero3.jpg aloeL.jpg apple.jpg baboon.jpg board.jpg
  building.jpg butterfly.jpg ela_original.jpg fruits.jpg graf1.png home.jpg
  left.jpg leuvenA.jpg messi5.jpg orange.jpg pca_test1.jpg rubberwhale1.png
  smarties.png squirrel_cls.jpg stuff.jpg HappyFish.jpg basketball1.png
  (grey: people before white walls) and ../alphamat/input_images/plant.jpg;
  training, from python3-skimage 0.19.3 (skimage/data, BSD-3-Clause, the
  photographs described by the package as free of known restrictions):
  rocket.jpg motorcycle_left.png ihc.png (a stained tissue section on a
  pale plain ground);
  training, from python-matplotlib-data 3.6.3 (sample_data, public domain):
  grace_hopper.jpg.

  for the low-light network only, also from opencv-doc (same licence):
  ../text/scenetext01.jpg scenetext02.jpg scenetext04.jpg scenetext05.jpg
  scenetext06.jpg, ../hfs/data/000.jpg, and from its tutorials
  (/usr/share/doc/opencv-doc/opencv4/html) 227943776_1.jpg 230501201_1.jpg
  fusion_mertens.jpg Background_Subtraction_Tutorial_frame.jpg;
  and desktop backgrounds that are photographs (/usr/share/backgrounds, scaled
  down to 1280 pixels a side on loading): from lomiri-wallpapers-16.04
  20.04.0 Bridge_by_Sander_Klootwijk.jpg Dragonfly_by_Bolly.jpg
  free_by_Peter_Nerlich.jpg greentock_by_Peter_Nerlich.jpg (CC-BY-SA-4.0),
  Picture_0B_by_freespace.jpg Picture_1A_by_freespace.jpg
  Wine_by_Jakkub_Mede.jpg aitzgorri_by_Aitzol_Berasategi.jpg
  friends_by_Aitzol_Berasategi.jpg life_by_Aitzol_Berasategi.jpg
  picosdeeuropa_by_Aitzol_Berasategi.jpg sunset_by_Aitzol_Berasategi.jpg
  (CC-BY-4.0), seeding_by_Clements_Engelhardt.jpg (CC0-1.0); from
  lomiri-wallpapers-20.04 Kleiber_by_Lukas_Baubkus.jpg (CC-BY-SA-3.0); from
  mate-backgrounds 1.26.0 (mate/nature, GPL-2+) Aqua.jpg Blinds.jpg Dune.jpg
  FreshFlower.jpg Garden.jpg GreenMeadow.jpg LadyBird.jpg RainDrops.jpg
  Storm.jpg TwoWings.jpg Wood.jpg YellowFlower.jpg;

  held out (never trained on; the tests and the benchmark use them), from
  python3-skimage: coffee.png chelsea.png astronaut.png (tests/data holds
  copies).

basketball1 and ihc train the dehazer only: bright plain clean regions
(white walls, a pale backdrop) look like dense haze of their own colour, and
a network that has not seen them darkens such a region. Four of the training
photos validate the dehazer instead of training it (HAZE_VALIDATION:
building, fruits, messi5, pca_test1): its shipped state is the one that
clears them best at four haze settings, never chosen by the held-out photos.

Stereo pairs and series of one scene (aloeL/R, left/right, leuvenA/B, aero1/3,
basketball1/2) keep to one side: only one of each pair is listed, or both on the training
side.

Degradations (numpy, shared with scripts/fixtures/retouch-images.py, which
makes the tests' held-out inputs):
  noise      Gaussian or Poisson-Gaussian, sigma 5 to 50 on 8 bits;
  low light  -1.5 to -4 EV in linear light through the sRGB tone curve,
             with sensor-like noise before the curve (trained on -1.25 to
             -4.25, on whole-photo views for the exposure and on crops for
             the refinement);
  haze       I = J t + A (1 - t), t = exp(-beta d) with d a depth-like mix of
             a gradient and a smooth random field; for training thin to dense
             (beta 0.3 to 2.6), airlight 0.55 to 1, neutral to bluish or
             warm.

Run:  nice /usr/bin/python3 scripts/train_retouch_networks.py [--only NAME]
      (Debian packages python3-torch opencv-doc python3-skimage
      python-matplotlib-data, and for the low-light network
      lomiri-wallpapers-16.04 lomiri-wallpapers-20.04 mate-backgrounds;
      5 to 25 minutes a network on four threads.)
      --smoke runs each training loop for a few steps on the photos of
      --photos DIR (the tests do this) and writes into --out.
      --only dehaze --from FILE runs the dehazer's second pass only, every
      layer again in the runner's 64-pixel frame, from the file's layers;
      with --stage gain, only the gain's layers, given haze colours off the
      true airlight as the network's own guess is off on unseen photos;
      with --colour, a learnt haze colour branch (HazeColour), every other
      layer kept (--large-views SHARE: that share of its whole-photo views
      enlarged to a user's photo size). None of these is shipped.
Fixed seeds: a re-run on as many threads writes the same files up to float
rounding.
"""

import argparse
import os
import sys
import time

import numpy as np

OPENCV_DATA = "/usr/share/doc/opencv-doc/examples/data"
SKIMAGE_DATA = "/usr/lib/python3/dist-packages/skimage/data"
MATPLOTLIB_DATA = "/usr/share/matplotlib/mpl-data/sample_data"

TRAINING_PHOTOS = [os.path.join(OPENCV_DATA, f) for f in (
    "aero1.jpg", "aero3.jpg", "aloeL.jpg", "apple.jpg", "baboon.jpg", "board.jpg", "building.jpg",
    "butterfly.jpg", "ela_original.jpg", "fruits.jpg", "graf1.png", "home.jpg", "left.jpg", "leuvenA.jpg",
    "messi5.jpg", "orange.jpg", "pca_test1.jpg", "rubberwhale1.png", "smarties.png", "squirrel_cls.jpg",
    "stuff.jpg", "HappyFish.jpg", "../alphamat/input_images/plant.jpg")] + [
    os.path.join(SKIMAGE_DATA, "rocket.jpg"), os.path.join(SKIMAGE_DATA, "motorcycle_left.png"),
    os.path.join(MATPLOTLIB_DATA, "grace_hopper.jpg")]
# The dehazer's photos: the others' and two with bright plain clean regions,
# each after the last photo of its package (the order the shipped network
# was trained in).
HAZE_TRAINING_PHOTOS = (TRAINING_PHOTOS[:23] + [os.path.join(OPENCV_DATA, "basketball1.png")]
                        + TRAINING_PHOTOS[23:25] + [os.path.join(SKIMAGE_DATA, "ihc.png")] + TRAINING_PHOTOS[25:])
# The low-light network learns how bright a photo should be from the photos
# it sees, so it gets more of them (opencv-doc's scene-text, segmentation and
# tutorial photographs: streets, signs, a bird, portraits, a night scene).
OPENCV_EXAMPLES = os.path.dirname(OPENCV_DATA)
OPENCV_HTML = "/usr/share/doc/opencv-doc/opencv4/html"
LOWLIGHT_EXTRA_PHOTOS = [os.path.join(OPENCV_EXAMPLES, "text", "scenetext0%d.jpg" % i) for i in (1, 2, 4, 5, 6)] + [
    os.path.join(OPENCV_EXAMPLES, "hfs", "data", "000.jpg")] + [os.path.join(OPENCV_HTML, f) for f in (
        "227943776_1.jpg", "230501201_1.jpg", "fusion_mertens.jpg", "Background_Subtraction_Tutorial_frame.jpg")]
# And desktop backgrounds that are photographs (landscapes, flowers, close-ups,
# interiors, a sunset, a storm), scaled down on loading to 1280 pixels at most.
BACKGROUNDS = "/usr/share/backgrounds"
LOWLIGHT_BACKGROUND_PHOTOS = [os.path.join(BACKGROUNDS, f) for f in (
    "Bridge_by_Sander_Klootwijk.jpg", "Dragonfly_by_Bolly.jpg", "Picture_0B_by_freespace.jpg",
    "Picture_1A_by_freespace.jpg", "Wine_by_Jakkub_Mede.jpg", "aitzgorri_by_Aitzol_Berasategi.jpg",
    "free_by_Peter_Nerlich.jpg", "friends_by_Aitzol_Berasategi.jpg", "greentock_by_Peter_Nerlich.jpg",
    "life_by_Aitzol_Berasategi.jpg", "picosdeeuropa_by_Aitzol_Berasategi.jpg", "seeding_by_Clements_Engelhardt.jpg",
    "sunset_by_Aitzol_Berasategi.jpg", "Kleiber_by_Lukas_Baubkus.jpg")] + [
    os.path.join(BACKGROUNDS, "mate", "nature", f + ".jpg") for f in (
        "Aqua", "Blinds", "Dune", "FreshFlower", "Garden", "GreenMeadow", "LadyBird", "RainDrops", "Storm",
        "TwoWings", "Wood", "YellowFlower")]
HELD_OUT = ("coffee.png", "chelsea.png", "astronaut.png")
# Training photos the dehazer does not train on: its states are chosen by
# how well they clear these (never by the held-out photos).
HAZE_VALIDATION = ("building.jpg", "fruits.jpg", "messi5.jpg", "pca_test1.jpg")

OUTPUT_NAMES = {
    "lowlight": "lowlight_12_12_cv.onnx",
    "dehaze": "dehaze_aod_256_256_cv.onnx",
    "denoise": "denoise_dudenet_512_512_cv.onnx",
}


# ---------------------------------------------------------------- photos

def load_rgb(path, longest=None):
    """An RGB float32 image in [0, 1], H x W x 3; with `longest`, scaled down
    (area average) to at most that many pixels a side."""
    from PIL import Image
    with Image.open(path) as im:
        im = im.convert("RGB")
        if longest and max(im.size) > longest:
            f = longest / max(im.size)
            im = im.resize((max(1, round(im.size[0] * f)), max(1, round(im.size[1] * f))), Image.BOX)
        return np.asarray(im, dtype=np.float32) / 255.0


def quantize(img):
    """What an 8-bit file holds: clipped and rounded to 1/255 steps."""
    return np.round(np.clip(img, 0.0, 1.0) * 255.0).astype(np.float32) / 255.0


# ---------------------------------------------------------------- degradations

def srgb_to_linear(v):
    return np.where(v <= 0.04045, v / 12.92, ((v + 0.055) / 1.055) ** 2.4).astype(np.float32)


def linear_to_srgb(v):
    v = np.clip(v, 0.0, 1.0)
    return np.where(v <= 0.0031308, v * 12.92, 1.055 * np.power(v, 1.0 / 2.4) - 0.055).astype(np.float32)


def add_noise(clean, sigma, rng, shot_share=0.0):
    """Gaussian noise of `sigma` (8-bit levels) at mid-grey; with a shot share
    the variance grows with the signal (Poisson-Gaussian), the same total at
    0.5."""
    s = sigma / 255.0
    var = s * s * (shot_share * clean / 0.5 + (1.0 - shot_share))
    return quantize(clean + np.sqrt(np.maximum(var, 0.0)) * rng.standard_normal(clean.shape).astype(np.float32))


def darken(clean, ev, rng, read_noise=0.002, shot=0.004):
    """Under-exposure by `ev` (negative) stops in linear light, with sensor
    noise (shot and read) before the sRGB tone curve, to 8 bits."""
    lin = srgb_to_linear(clean) * np.float32(2.0 ** ev)
    var = shot * shot * lin + read_noise * read_noise
    lin = lin + np.sqrt(var) * rng.standard_normal(clean.shape).astype(np.float32)
    return quantize(linear_to_srgb(lin))


def smooth_field(h, w, rng, cells):
    """A smooth random field in [0, 1]: random values on a coarse grid,
    bilinearly interpolated."""
    gh, gw = cells + 2, cells + 2
    grid = rng.random((gh, gw)).astype(np.float32)
    ys = np.linspace(0.5, gh - 1.5, h, dtype=np.float32)
    xs = np.linspace(0.5, gw - 1.5, w, dtype=np.float32)
    y0 = np.floor(ys).astype(int)
    x0 = np.floor(xs).astype(int)
    fy = (ys - y0)[:, None]
    fx = (xs - x0)[None, :]
    a = grid[y0][:, x0]
    b = grid[y0][:, x0 + 1]
    c = grid[y0 + 1][:, x0]
    d = grid[y0 + 1][:, x0 + 1]
    top = a * (1 - fx) + b * fx
    bottom = c * (1 - fx) + d * fx
    return top * (1 - fy) + bottom * fy


def haze(clean, rng, beta=None, airlight=None, span=1):
    """I = J t + A (1 - t) with t = exp(-beta d): d mixes a gradient in a
    random direction (mostly farther towards the top) with a smooth field.
    With a span above 1 the depth is made for a photo that many times larger
    and the image is a random window of it (a crop of a large photo sees a
    smoother depth than a whole small one)."""
    h, w = clean.shape[:2]
    H, W = h * span, w * span
    angle = rng.uniform(-0.6, 0.6) + np.pi / 2
    yy, xx = np.mgrid[0:H, 0:W].astype(np.float32)
    g = (np.cos(angle) * xx / max(W, 1) - np.sin(angle) * yy / max(H, 1))
    g = (g - g.min()) / max(g.max() - g.min(), 1e-6)
    field = smooth_field(H, W, rng, int(rng.integers(1, 5)))
    mix = rng.uniform(0.3, 0.8)
    depth = mix * g + (1 - mix) * field
    if span > 1:
        y, x = int(rng.integers(0, H - h + 1)), int(rng.integers(0, W - w + 1))
        depth = depth[y:y + h, x:x + w]
    if beta is None:
        beta = rng.uniform(0.6, 2.2)
    t = np.exp(-beta * depth).astype(np.float32)
    t = np.clip(t, 0.08, 1.0)[..., None]
    if airlight is None:
        level = rng.uniform(0.65, 1.0)
        airlight = np.clip(level + rng.uniform(-0.05, 0.05, 3), 0.0, 1.0)
    airlight = np.asarray(airlight, dtype=np.float32)
    return quantize(clean * t + airlight * (1 - t))


# ---------------------------------------------------------------- networks

def build_networks():
    import torch
    import torch.nn as nn
    import torch.nn.functional as F

    def conv(i, o, d=1, k=3, bias=True):
        return nn.Conv2d(i, o, k, padding=d * (k // 2), dilation=d, bias=bias)

    class Denoiser(nn.Module):
        """Dilated residual network at full size: predicts the noise. OpenCV's
        dnn spends its time in proportion to the multiply-adds, so it is 16
        channels wide (a 24-wide one was slower than non-local means) and its
        last layer 1 x 1 (a 3 x 3 one took an eighth of the time); the
        dilations give it 35 pixels of context at that cost. Centred on
        mid-grey and without biases, so the zero padding of every layer at the
        photo's edge is what a flat grey gives inside: the edge is no step,
        and a flat grey comes out as it went in."""

        def __init__(self, c=16, dilations=(1, 2, 3, 4, 3, 2, 1)):
            super().__init__()
            self.head = conv(3, c, bias=False)
            self.body = nn.ModuleList([conv(c, c, d, bias=False) for d in dilations])
            self.tail = nn.Conv2d(2 * c, 3, 1, bias=False)

        def forward(self, x):
            f0 = F.relu(self.head(x - 0.5))
            f = f0
            for layer in self.body:
                f = F.relu(layer(f))
            return x - self.tail(torch.cat([f, f0], 1))

    class HazeColour(nn.Module):
        """Where the photo's haze colour is, learnt: a small convolutional
        branch on the photo at 1/`cell` of its size (each cell's mean, its
        deviation, least and largest value in each channel, the dark
        channel's mean and largest value there at both sizes, how much of the
        cell is black frame, and the cell's colour and dark channel against
        the haziest pixels' ones), with dilated layers for context, so that
        it can tell a bright object (edges, texture, a shape) from haze
        (smooth, following depth). Where the scene has something dark in
        every channel, the least values are the haze colour times 1 - t.
        It scores every cell; the haze colour is the mean of the cells'
        colours weighted by a spatial softmax of the scores (the frame kept
        out), plus a bounded correction (0.3 tanh) from a perceptron over
        the branch's features pooled over the photo, that colour, the least
        and largest values weighted alike, and the global figures of the
        haziest pixels: in a thin haze the haziest pixels still hold much of
        the scene, and the true colour lies beyond them. Everything after the
        first pooling runs at 1/`cell` size, next to nothing beside the
        full-size layers. Not shipped (resources/retouchmodels/EXPERIMENTS.md)."""

        def __init__(self, c=16, dilations=(1, 2, 4, 8), cell=8, figures=11):
            super().__init__()
            self.cell = cell
            self.first = conv(20, c)
            self.body = nn.ModuleList([conv(c, c, d) for d in dilations[1:]])
            self.score = nn.Conv2d(c, 1, 1)
            self.fix1 = nn.Conv2d(2 * c + 9 + figures, 32, 1)
            self.fix2 = nn.Conv2d(32, 3, 1)
            # (The one-to-three spread is the network's own, passed in: the
            # exporter turns a second equal constant into an Identity that
            # OpenCV cannot read.)
            self.register_buffer("widen", torch.ones(c, 1, 1, 1))
            nn.init.zeros_(self.fix2.weight)
            nn.init.zeros_(self.fix2.bias)

        def forward(self, x, near, wide, frame, soft, figures, spread):
            q = self.cell
            low = F.avg_pool2d(x, q)
            dev = torch.sqrt(F.relu(F.avg_pool2d(x * x, q) - low * low) + 1e-6)
            lo, hi = -F.max_pool2d(-x, q), F.max_pool2d(x, q)
            dn, dw = F.avg_pool2d(near, q), F.avg_pool2d(wide, q)
            top = F.max_pool2d(near, q)
            out = F.avg_pool2d(frame, q)
            inside = 1.0 - out
            f = torch.cat([low, dev, dn, top, dw, out, low - soft, dn - F.adaptive_max_pool2d(near, 1), lo, hi], 1)
            f = F.relu(self.first(f))
            for layer in self.body:
                f = F.relu(layer(f))
            s = self.score(f) - 40.0 * out
            w3 = F.conv2d(torch.exp(s - F.adaptive_max_pool2d(s, 1)), spread)
            total = F.adaptive_avg_pool2d(w3, 1)
            a0 = F.adaptive_avg_pool2d(w3 * low, 1) / total
            keep = F.conv2d(inside, self.widen)
            mean = F.adaptive_avg_pool2d(f * keep, 1) / (F.adaptive_avg_pool2d(inside, 1) + 1e-6)
            g = torch.cat([mean, F.adaptive_max_pool2d(f * keep, 1), a0, figures,
                           F.adaptive_avg_pool2d(w3 * lo, 1) / total, F.adaptive_avg_pool2d(w3 * hi, 1) / total], 1)
            return a0 + 0.3 * torch.tanh(self.fix2(F.relu(self.fix1(g))))

    class Dehazer(nn.Module):
        """The atmospheric model solved for the clean photo,
        J = I + K (I - A) with K = 1/t - 1, from an explicit haze colour A
        and gain K, both starting from the dark-channel estimate and
        corrected by learned layers.

        A is one colour for the whole photo: the colour of the haziest
        pixels (those whose dark channel, the least of the three channels
        over `patch` pixels around, is brightest: an average weighted by a
        steep exponential of the dark channel, over `patch` and three times
        `patch` pixels), plus a bounded correction from a small perceptron
        over those two colours, the photo's brightest value in each channel
        and the brightest of the two dark channels (global figures, which
        the runner's black frame never wins). The correction starts at zero.
        It is trained against the known airlight as well as through the
        photo: every error of A comes back multiplied by K.

        K is one value per pixel (haze dims all channels alike): the dark
        channel's own gain, 1/t - 1 with t = 1 - 0.95 m (at least 0.1,
        raised where m comes near 1) from the dark channel m of the photo
        divided by A (the black frame counted as brighter than any haze, so
        that the edge sees only the photo), plus a correction from full-size
        dilated convolutions (about 130 pixels of context) that see the
        photo, the photo divided by A, m and that gain.
        The sum is smoothed over `smooth` pixels, as depth changes slowly
        over most of a photo, and a small unsmoothed part follows edges.
        Every layer stays at full size and only two products broadcast one
        colour over the image (I / A and K A): in OpenCV's dnn broadcasting
        costs as much as a convolution."""

        def __init__(self, c=16, early=(2, 4), late=(8, 16, 32, 1), patch=15, smooth=31, steep=60.0, look=False):
            super().__init__()
            # With `look`, the haze colour comes from the learnt branch
            # (HazeColour) instead of the perceptron's correction.
            self.look = HazeColour() if look else None
            self.head = conv(3, c)
            self.early = nn.ModuleList([conv(c, c, d) for d in early])
            if not look:
                self.light1 = nn.Conv2d(11, c, 1)
                self.light2 = nn.Conv2d(c, 3, 1)
            self.join = conv(c + 5, c)
            self.late = nn.ModuleList([conv(c, c, d) for d in late])
            self.gain = conv(c, 2)
            self.patch = patch
            self.smooth = smooth
            self.steep = steep
            self.register_buffer("across", torch.full((1, 1, 1, smooth), 1.0 / smooth))
            self.register_buffer("down", torch.full((1, 1, smooth, 1), 1.0 / smooth))
            self.register_buffer("spread", torch.ones(3, 1, 1, 1))
            self.register_buffer("total", torch.full((1, 3, 1, 1), 1000.0))
            # Start at the dark channel's estimate: no correction of A, and
            # next to none of K (the edge-following part about 0.02).
            if not look:
                nn.init.zeros_(self.light2.weight)
                nn.init.zeros_(self.light2.bias)
            nn.init.normal_(self.gain.weight, std=1e-3)
            nn.init.constant_(self.gain.bias, -4.0)
            with torch.no_grad():
                self.gain.bias[0] = 0.0

        def least(self, x, p=None):
            """The least of the three channels, then the least over `p`
            (by default `patch`) pixels around."""
            r, g, b = x[:, 0:1], x[:, 1:2], x[:, 2:3]
            m = r - F.relu(r - g)
            m = m - F.relu(m - b)
            p = p or self.patch
            m = -F.max_pool2d(-m, (1, p), 1, (0, p // 2))
            return -F.max_pool2d(-m, (p, 1), 1, (p // 2, 0))

        def haziest(self, x, dark):
            """The colour of the pixels whose dark channel is brightest (a
            steeply weighted average, the weights at most 1; the frame's
            dark channel is 0)."""
            w = torch.exp(self.steep * dark - self.steep)
            w3 = F.conv2d(w, self.spread)
            return F.adaptive_avg_pool2d(w3 * x, 1) / F.adaptive_avg_pool2d(w3, 1)

        def forward(self, x):
            return self.solve(x)[0]

        def colour(self, x, frame=None):
            """The haze colour the network guesses for x (one per image,
            before it is held to 0.3 to 1)."""
            near, wide = self.least(x), self.least(x, 3 * self.patch)
            soft = self.haziest(x, near)
            g = torch.cat([F.adaptive_max_pool2d(x, 1), F.adaptive_max_pool2d(near, 1),
                           F.adaptive_max_pool2d(wide, 1), soft, self.haziest(x, wide)], 1)
            if self.look is None:
                return soft + 0.3 * torch.tanh(self.light2(F.relu(self.light1(g))))
            if frame is None:
                frame = self.frame(x)
            return self.look(x, near, wide, frame, soft, g, self.spread)

        def solve(self, x, light=None):
            """The clean photo and the haze colour (its own guess, or `light`,
            1 x 3 x 1 x 1 or one per image, when given)."""
            f = self.features(x)
            frame = self.frame(x)
            a = self.colour(x, frame) if light is None else light
            a = 0.3 + F.relu(a - 0.3) - F.relu(a - 1.0)
            k = self.haze_gain(x, a, f, frame=frame)
            return x * (1.0 + k) - k * a, a

        def frame(self, x):
            """1 where the photo is the runner's black frame, 0 inside."""
            return F.relu(1.0 - F.conv2d(x, self.total))

        def features(self, x):
            f = F.relu(self.head(x))
            for layer in self.early:
                f = F.relu(layer(f))
            return f

        def haze_gain(self, x, a, f=None, learnt=True, frame=None):
            """The gain K per pixel (N x 3 x H x W, the same in the three
            channels) for the haze colour a; without `learnt`, the smoothed
            dark-channel prior alone."""
            if f is None:
                f = self.features(x)
            if frame is None:
                frame = self.frame(x)
            scaled = x * (1.0 / a)
            m = self.least(scaled + F.conv2d(frame, 4.0 * self.spread))
            # Where the dark channel comes near the haze colour (a bright
            # sky, a white wall) the transmission is raised by 0.3 / |1 - m|,
            # as the dark-channel method does: such a region is more likely
            # bright than hazed to white.
            t = 1.0 - 0.95 * m
            t = t + t * F.relu(0.3 / (F.relu(1.0 - m) + F.relu(m - 1.0) + 1e-3) - 1.0)
            t = 0.1 + F.relu(t - 0.1) - F.relu(t - 1.0)
            prior = (1.0 - frame) / t - (1.0 - frame)
            f = F.relu(self.join(torch.cat([f, scaled, m, prior], 1)))
            for layer in self.late:
                f = F.relu(layer(f))
            k = self.gain(f)
            q = self.smooth
            broad = F.conv2d(prior + k[:, 0:1] if learnt else prior, self.across, padding=(0, q // 2))
            broad = F.relu(F.conv2d(broad, self.down, padding=(q // 2, 0)))
            return F.conv2d(broad + F.softplus(k[:, 1:2]) if learnt else broad, self.spread)

    # The sRGB tone curve and its inverse, exactly, in operations OpenCV's
    # dnn reads: the linear toe through relu (no Where or Clip), and no
    # constant arithmetic straight after a power, which OpenCV folds into the
    # power's input instead.
    toe, toe_lin = 0.04045, 0.0031308  # toe_lin = toe / 12.92

    def to_linear(v):
        return ((F.relu(v - toe) + (toe + 0.055)) / 1.055) ** 2.4 - F.relu(toe - v) / 12.92

    def to_srgb(v):
        curve = ((F.relu(v - toe_lin) + toe_lin) * 1.055 ** 2.4) ** (1.0 / 2.4)
        return curve - (0.055 + 12.92 * F.relu(toe_lin - v))

    def channel_max(v):
        m = v[:, 0:1] + F.relu(v[:, 1:2] - v[:, 0:1])
        return m + F.relu(v[:, 2:3] - m)

    class LowLight(nn.Module):
        """One exposure gain for the whole photo in linear light, then a small
        full-size refinement that takes out the lifted noise and its bias.

        An under-exposed photo is the scene times one factor in linear light,
        the same for the three channels: a single gain there restores the
        colour balance exactly, and only its amount has to be guessed, from
        the photo's white point and how its brightest parts look. The photo
        at 1/4 size (average pooling of the linear values) is divided by its
        white point (its brightest channel, a global maximum, which the
        runner's black padding never wins), so that the estimator sees the
        same for every exposure of one scene: a learnt soft histogram of the
        channels, their maximum and minimum there, pooled by average and
        maximum, with how much of the photo lies near its white point and
        how coloured that part is (a clipped or white highlight is the top
        of the range, a coloured one often is not) and how much of it lies
        above a few fractions of the white point in its brightest and in its
        least channel, gives through a small
        perceptron the white level the photo should have. The gain never
        darkens, nor lifts more than 5 EV. Input sides must be multiples of
        12."""

        # How much of the photo lies above these fractions of its white point
        # in its brightest and in its least channel: a white or clipped
        # highlight is bright in all three channels, a light coloured surface
        # in one or two.
        bright = (0.7, 0.85, 0.93, 0.97)

        def __init__(self, bins=24, r=16):
            super().__init__()
            self.hist = nn.Conv2d(5, bins, 1)
            self.f1 = nn.Conv2d(2 * bins + 2 + 2 * len(self.bright), 32, 1)
            self.f2 = nn.Conv2d(32, 1, 1)
            self.r1 = conv(6, r)
            self.r2 = conv(r, r, 2)
            self.r3 = conv(r, 3)
            # Start near a white level of 0.8 in linear light, from a
            # histogram spread over the range.
            nn.init.constant_(self.f2.bias, 1.4)
            nn.init.uniform_(self.hist.bias, -8.0, -1.0)
            with torch.no_grad():
                self.hist.weight.mul_(4.0)
            nn.init.zeros_(self.r3.weight)
            nn.init.zeros_(self.r3.bias)
            # OpenCV broadcasts a 1 x 1 x 1 x 1 tensor over three channels
            # wrongly: single values are spread to three by a 1 x 1 convolution.
            self.register_buffer("spread", torch.ones(3, 1, 1, 1))

        def gain(self, lin):
            q = F.avg_pool2d(lin, 4)
            white = F.adaptive_max_pool2d(channel_max(q), 1) + 1e-3
            inv = 1.0 / F.conv2d(white, self.spread)
            n = (q * inv) ** (1.0 / 2.4)
            top = channel_max(n)
            bottom = -channel_max(-n)
            h = torch.sigmoid(self.hist(torch.cat([n, top, bottom], 1)))
            # How coloured the brightest parts are: the mean of (max - min)
            # over the mean of the max channel, weighted to the top of the range.
            near = torch.sigmoid(40.0 * top - 36.0)
            share = F.adaptive_avg_pool2d(near, 1) + 1e-4
            colour = F.adaptive_avg_pool2d(near * (top - bottom), 1) / (F.adaptive_avg_pool2d(near * top, 1) + 1e-4)
            above = [torch.sigmoid(80.0 * (v - t)) for v in (top, bottom) for t in self.bright]
            shares = F.adaptive_avg_pool2d(torch.cat(above, 1), 1) + 1e-4
            g = torch.cat([F.adaptive_avg_pool2d(h, 1), F.adaptive_max_pool2d(h, 1), colour, share ** 0.25,
                           shares ** 0.25], 1)
            level = torch.sigmoid(F.conv2d(self.f2(F.relu(self.f1(g))), self.spread))
            # Between 1 (never darker) and 32 (5 EV): a black frame's noise
            # is not lifted to grey.
            gain = level * inv
            return 1.0 + F.relu(gain - 1.0) - F.relu(gain - 32.0)

        def forward(self, x, gain=None):
            lin = to_linear(x)
            if gain is None:
                gain = self.gain(lin)
            lifted = to_srgb(lin * gain)
            lifted = 1.0 - F.relu(1.0 - lifted)
            r = F.relu(self.r1(torch.cat([x, lifted], 1)))
            r = F.relu(self.r2(r))
            return lifted + self.r3(r)

    return {"denoise": Denoiser, "dehaze": Dehazer, "lowlight": LowLight}


# ---------------------------------------------------------------- training

class Task:
    """One network's training: crop size, batch, steps, learning rate and
    the degradation that turns a clean crop into the network's input."""

    def __init__(self, name, crop, batch, steps, lr, frame=0):
        self.name, self.crop, self.batch, self.steps, self.lr, self.frame = name, crop, batch, steps, lr, frame

    def degrade(self, clean, rng):
        if self.name == "denoise":
            sigma = rng.uniform(5.0, 50.0)
            share = 0.0 if rng.random() < 0.5 else rng.uniform(0.3, 0.9)
            return add_noise(clean, sigma, rng, share)
        if self.name == "lowlight":
            return darken(clean, rng.uniform(-4.0, -1.5), rng, read_noise=rng.uniform(0.0005, 0.003),
                          shot=rng.uniform(0.001, 0.006))
        return training_haze(clean, rng)[0]


def training_haze(clean, rng):
    """Haze as the dehazer learns it, wider than the tests' single setting:
    thin to dense (beta 0.3 to 2.6), airlight from a dim grey to white, from
    neutral to clearly tinted (bluish sky, warm smog). Returns the hazy crop,
    its airlight and beta."""
    beta = rng.uniform(0.3, 2.6)
    level = rng.uniform(0.55, 1.0)
    tint = rng.uniform(-0.04, 0.04, 3)
    if rng.random() < 0.4:
        warmth = rng.uniform(-0.1, 0.1)
        tint = tint + np.array([warmth, 0.0, -warmth])
    span = int(rng.integers(1, 4))
    airlight = np.clip(level + tint, 0.0, 1.0).astype(np.float32)
    return haze(clean, rng, beta=beta, airlight=airlight, span=span), airlight, beta


def zoomed_crop(photo, size, rng):
    """A crop magnified 2 to 4 times (bicubic), as smooth as a large photo
    looks at the scale of the dehazer's context."""
    from PIL import Image
    zoom = int(rng.integers(2, 5))
    small = random_crop(photo, max(size // zoom, 8), rng)
    im = Image.fromarray(np.round(small * 255).astype(np.uint8))
    return np.asarray(im.resize((size, size), Image.BICUBIC), dtype=np.float32) / 255.0


TASKS = {
    "denoise": Task("denoise", crop=80, batch=16, steps=3000, lr=2e-3),
    # Low light: the exposure estimator first (whole photos, see
    # lowlight_views), then the refinement on crops at the true gain.
    "lowlight": Task("lowlight", crop=96, batch=12, steps=1500, lr=2e-3),
    # The application pads the hazy photo with a 64-pixel black frame; each
    # crop gets 16 black pixels on every side (as far as the smoothing of the
    # haze gain reaches; beyond, zero padding is black as well), and the loss
    # counts only the photo.
    "dehaze": Task("dehaze", crop=128, batch=8, steps=1600, lr=1.5e-3, frame=16),
}

# The dehazer's second pass (--from the file the first wrote): every layer
# learns again, for a few hundred steps at a lower rate, with the runner's
# full 64-pixel black frame around each crop. The first pass's 16 pixels are
# cheaper, but its convolutions' biases make a wider frame differ from the
# zero padding they learnt against, and the network clears a photo in the
# runner's frame less well than in its own. These are the steps and rate
# that validated best of four runs; the network it made is not shipped
# (resources/retouchmodels/EXPERIMENTS.md has its figures).
HAZE_FINE_TUNE = Task("dehaze", crop=128, batch=8, steps=600, lr=1e-3, frame=64)

# The dehazer's gain pass (--from FILE --stage gain): the haze colour's layers
# are kept, and the gain's layers learn again in the runner's frame with the
# haze colour they are given off the crop's airlight as the network's own
# guess is off on photos it has not seen (mostly too bright: a white cup or
# shirt outshines a thin haze), so that the gain stays sound when the colour
# is not. These are the steps and rate that validated best of four runs; the
# network it made is not shipped (it lost coffee thin by more than the
# shipped one: resources/retouchmodels/EXPERIMENTS.md has its figures).
HAZE_GAIN_PASS = Task("dehaze", crop=128, batch=8, steps=360, lr=1e-3, frame=64)
HAZE_COLOUR_LAYERS = ("light1.", "light2.", "look.")


def wrong_light(airlight, beta, rng):
    """The airlight with an error as the dehazer's own guess makes on unseen
    photos (0.05 to 0.18 in a channel, mostly too bright, and often nearer
    grey than a tinted haze): none in a quarter of the draws, else brighter
    by -0.04 to 0.16 in every channel, in six of ten the weakest channel of a
    tinted haze raised by up to 0.12 more, and a little noise a channel. The
    error comes from bright clean objects outshining the haze, so it is
    scaled down as the haze thickens (in full up to beta 0.8, none from 2):
    in a dense haze the haziest pixels are haze, and no gain could make up
    for a wrong colour there (it comes back multiplied by a large K)."""
    if rng.random() < 0.25:
        return airlight
    size = min(1.0, max(0.0, (2.0 - beta) / 1.2))
    err = np.full(3, rng.uniform(-0.04, 0.16))
    span = float(airlight.max() - airlight.min())
    if rng.random() < 0.6 and span > 0.02:
        err = err + rng.uniform(0.0, 0.12) * (airlight.max() - airlight) / span
    err = err + rng.normal(0.0, 0.015, 3)
    return np.clip(airlight + size * err, 0.3, 1.0).astype(np.float32)


def add_bright_object(clean, rng):
    """A bright, nearly white plain ellipse (a cup, a shirt, a wall) painted
    into a clean crop, its edge softened over a pixel or two."""
    h, w = clean.shape[:2]
    cy, cx = rng.uniform(0.15, 0.85) * h, rng.uniform(0.15, 0.85) * w
    ry, rx = rng.uniform(0.08, 0.3) * h, rng.uniform(0.08, 0.3) * w
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
    r = np.sqrt(((yy - cy) / ry) ** 2 + ((xx - cx) / rx) ** 2)
    inside = np.clip((1.0 - r) * min(ry, rx) / 1.5, 0.0, 1.0)[..., None]
    colour = np.clip(rng.uniform(0.85, 1.0) + rng.uniform(-0.04, 0.04, 3), 0.0, 1.0).astype(np.float32)
    shade = 1.0 - 0.15 * ((yy - cy) / h)[..., None] * rng.uniform(-1.0, 1.0)
    return (clean * (1.0 - inside) + np.clip(colour * shade, 0.0, 1.0) * inside).astype(np.float32)


def random_crop(photo, size, rng):
    h, w = photo.shape[:2]
    if h < size or w < size:
        photo = np.pad(photo, ((0, max(0, size - h)), (0, max(0, size - w)), (0, 0)), mode="reflect")
        h, w = photo.shape[:2]
    y = int(rng.integers(0, h - size + 1))
    x = int(rng.integers(0, w - size + 1))
    crop = photo[y:y + size, x:x + size]
    if rng.random() < 0.5:
        crop = crop[:, ::-1]
    return np.ascontiguousarray(crop)


def make_batch(task, photos, rng, scale_choices):
    import torch
    inputs, targets = [], []
    for _ in range(task.batch):
        photo = photos[int(rng.integers(0, len(photos)))]
        scale = scale_choices[int(rng.integers(0, len(scale_choices)))]
        clean = random_crop(photo[scale], task.crop, rng)
        inputs.append(task.degrade(clean, rng))
        targets.append(clean)
    x = torch.from_numpy(np.stack(inputs).transpose(0, 3, 1, 2).copy())
    y = torch.from_numpy(np.stack(targets).transpose(0, 3, 1, 2).copy())
    return x, y


def haze_batch(task, photos, rng, scale_choices, bright_objects=0.0):
    """Hazy crops in their black frame, the clean crops (black in the frame)
    and each crop's airlight (batch x 3 x 1 x 1) and beta; `bright_objects`
    of the crops get a bright plain ellipse before the haze."""
    import torch
    f = task.frame
    inputs, targets, lights, betas = [], [], [], []
    for _ in range(task.batch):
        photo = photos[int(rng.integers(0, len(photos)))]
        src = photo[scale_choices[int(rng.integers(0, len(scale_choices)))]]
        clean = zoomed_crop(src, task.crop, rng) if rng.random() < 0.3 else random_crop(src, task.crop, rng)
        if bright_objects and rng.random() < bright_objects:
            clean = add_bright_object(clean, rng)
        hazy, airlight, beta = training_haze(clean, rng)
        hazy = np.pad(hazy, ((f, f), (f, f), (0, 0)))
        clean = np.pad(clean, ((f, f), (f, f), (0, 0)))
        if rng.random() < 0.5:
            hazy, clean = hazy[:, ::-1], clean[:, ::-1]
        if rng.random() < 0.5:
            hazy, clean = hazy[::-1], clean[::-1]
        inputs.append(np.ascontiguousarray(hazy))
        targets.append(np.ascontiguousarray(clean))
        lights.append(airlight)
        betas.append(beta)
    x = torch.from_numpy(np.stack(inputs).transpose(0, 3, 1, 2).copy())
    y = torch.from_numpy(np.stack(targets).transpose(0, 3, 1, 2).copy())
    a = torch.from_numpy(np.stack(lights).astype(np.float32)).view(-1, 3, 1, 1)
    return x, y, a, betas


def haze_loss(net, task, x, y, airlight, given=None):
    """Charbonnier over the photo (not its frame), bright clean regions
    counting up to four times: a white wall or a pale sky that the network
    takes for dense haze is darkened by the gain times the error of the haze
    colour, the dehazer's commonest fault. The haze colour itself is
    supervised as well (it is known for every crop), which steadies it. With
    `given`, the network solves with that haze colour and only the photo
    counts."""
    import torch
    out, a = net.solve(x, given)
    f = task.frame
    err = (out - y)[:, :, f:-f, f:-f]
    clean = y[:, :, f:-f, f:-f]
    weight = 1.0 + 3.0 * torch.clamp((clean.mean(dim=1, keepdim=True) - 0.6) / 0.3, 0.0, 1.0)
    image = (torch.sqrt(err * err + 1e-6) * weight).mean() / weight.mean()
    if given is not None:
        return image
    return image + HAZE_LIGHT_WEIGHT * torch.abs(a - airlight).mean()


# Haze settings the dehazer is chosen by, on validation crops of training
# photos that it does not train on: name, beta, airlight (RGB); thin under a
# bluish sky, the middle with a grey haze, dense and bright, a warm smog.
HAZE_VALIDATION_SETTINGS = [
    ("thin", 1.0, (0.70, 0.76, 0.82)),
    ("grey", 1.4, (0.85, 0.85, 0.85)),
    ("dense", 2.0, (0.90, 0.92, 0.95)),
    ("warm", 1.2, (0.86, 0.80, 0.70)),
]


def haze_validation_set(task, photos, crop=128):
    """Fixed validation inputs: from each photo at full and half size a
    centre crop and a crop at a fixed random place, hazed at each setting of
    HAZE_VALIDATION_SETTINGS and framed as in training. A list of (setting,
    hazy, clean) batches."""
    import torch
    rng = np.random.default_rng(31)
    f = task.frame
    cleans = []
    for photo in photos:
        for level in pyramid(photo):
            h, w = level.shape[:2]
            y, x = max(0, (h - crop) // 2), max(0, (w - crop) // 2)
            cleans.append(random_crop(level[y:y + crop, x:x + crop], crop, rng))
            cleans.append(random_crop(level, crop, rng))
    sets = []
    for name, beta, airlight in HAZE_VALIDATION_SETTINGS:
        hazy = [np.pad(haze(c, rng, beta=beta, airlight=airlight), ((f, f), (f, f), (0, 0))) for c in cleans]
        clean = [np.pad(c, ((f, f), (f, f), (0, 0))) for c in cleans]
        sets.append((name, torch.from_numpy(np.stack(hazy).transpose(0, 3, 1, 2).copy()),
                     torch.from_numpy(np.stack(clean).transpose(0, 3, 1, 2).copy())))
    return sets


def haze_validation(net, task, sets):
    """Each setting's mean PSNR (8-bit output, the photo without its frame)
    and the mean over the settings."""
    import torch
    f = task.frame
    scores = {}
    with torch.no_grad():
        for name, x, y in sets:
            out = torch.round(torch.clamp(net(x), 0.0, 1.0) * 255.0) / 255.0
            err = ((out - y)[:, :, f:-f, f:-f] ** 2).mean(dim=(1, 2, 3))
            scores[name] = float((10.0 * torch.log10(1.0 / torch.clamp(err, min=1e-10))).mean())
    return sum(scores.values()) / len(scores), scores


# The weight of the haze colour's error (its mean absolute error, in the same
# units as the image's) in the dehazer's loss.
HAZE_LIGHT_WEIGHT = 1.5


def pyramid(photo):
    """The photo at full size and at half size (area average), so crops see
    both fine and coarse detail."""
    h, w = photo.shape[:2]
    half = photo[:h // 2 * 2, :w // 2 * 2].reshape(h // 2, 2, w // 2, 2, 3).mean(axis=(1, 3))
    return [photo, half.astype(np.float32)]


def train(name, photos, out_dir, steps=None, threads=2, log=print, exposure_photos=(), validation=None,
          start_from=None, lr=None, stage="frame", bright_objects=0.0):
    import torch
    torch.manual_seed(1234)
    torch.set_num_threads(threads)
    if name == "lowlight":
        return train_lowlight(photos, out_dir, steps, log, exposure_photos)
    rng = np.random.default_rng({"denoise": 11, "lowlight": 12, "dehaze": 13}[name])
    task = TASKS[name]
    # (A file with a learnt haze colour branch goes on with that branch.)
    net = build_networks()[name](**({"look": True} if start_from and has_layers(start_from, "look.") else {}))
    if start_from:
        # A second pass from a network this script wrote, in the runner's own
        # frame (see HAZE_FINE_TUNE).
        task = HAZE_GAIN_PASS if stage == "gain" else HAZE_FINE_TUNE
        rng = np.random.default_rng(15 if stage == "gain" else 14)
        load_onnx_weights(net, start_from)
        log(f"{name}: from {start_from} ({stage} pass)", flush=True)
    steps = steps or task.steps
    lr = lr or task.lr
    params = net.parameters()
    gain_pass = bool(start_from) and stage == "gain"
    if gain_pass:
        params = [p for n, p in net.named_parameters() if not n.startswith(HAZE_COLOUR_LAYERS)]
        for n, p in net.named_parameters():
            p.requires_grad_(not n.startswith(HAZE_COLOUR_LAYERS))
        colour_layers = {n: p.detach().clone() for n, p in net.named_parameters() if n.startswith(HAZE_COLOUR_LAYERS)}
    opt = torch.optim.Adam(params, lr=lr)
    sched = torch.optim.lr_scheduler.OneCycleLR(opt, max_lr=lr, total_steps=steps, pct_start=0.1)
    pyramids = [pyramid(p) for p in photos]
    # The denoiser learns on full-size crops only: noise is added after any
    # scaling in a camera.
    scales = [0] if name == "denoise" else [0, 1]
    weight = None
    if name == "denoise":
        # The filters run over the photo's edge in the outermost pixels: they
        # count three times, or they stay noisier than the rest and a flat
        # photo's corners move.
        weight = torch.ones(1, 1, task.crop, task.crop)
        for edge in (np.s_[:3, :], np.s_[-3:, :], np.s_[:, :3], np.s_[:, -3:]):
            weight[(0, 0) + edge] = 3.0
    # The dehazer is chosen among its states every `every` steps over the
    # last two thirds of the schedule by its mean PSNR on the validation photos.
    sets = haze_validation_set(task, validation) if validation else None
    every = max(1, steps // 12)
    best = trained = None
    if sets and start_from:
        # The network it starts from is a candidate as well.
        best, _ = keep_best(net, task, sets, best, 0, name, log)
    start = time.time()
    running = 0.0
    for step in range(steps):
        if name == "dehaze":
            x, y, a, betas = haze_batch(task, pyramids, rng, scales, bright_objects)
            given = None
            if gain_pass:
                given = torch.from_numpy(np.stack([wrong_light(v.view(3).numpy(), b, rng)
                                                   for v, b in zip(a, betas)])).view(-1, 3, 1, 1)
            loss = haze_loss(net, task, x, y, a, given)
        else:
            x, y = make_batch(task, pyramids, rng, scales)
            err = net(x) - y
            if weight is not None:
                err = err * weight
            loss = torch.sqrt(err * err + 1e-6).mean()
        running = take_step(opt, sched, loss, running, step)
        if step % 100 == 0 or step == steps - 1:
            log(f"{name}: step {step + 1}/{steps} loss {running:.5f} ({time.time() - start:.0f} s)", flush=True)
        if sets and ((start_from or step + 1 >= steps // 3) and (step + 1) % every == 0 or step == steps - 1):
            best, now = keep_best(net, task, sets, best, step + 1, name, log)
            if start_from and (trained is None or now[0] > trained[0]):
                trained = now  # the best state past the start, kept for study
    net.eval()
    if gain_pass:
        moved = [n for n, p in net.named_parameters() if n in colour_layers and not torch.equal(p, colour_layers[n])]
        if moved:
            raise SystemExit(f"{name}: the gain pass changed the haze colour's layers ({', '.join(moved)})")
        log(f"{name}: the haze colour's layers kept as they were", flush=True)
    if best is not None and trained is not None and best[1] == 0:
        # The pass did not beat its start: its best state is kept beside it
        # for study.
        net.load_state_dict(trained[2])
        export(net, os.path.join(out_dir, "dehaze_best_trained.onnx"))
        log(f"{name}: the best trained state, after step {trained[1]} ({trained[0]:.3f} dB), "
            "written as dehaze_best_trained.onnx", flush=True)
    if best is not None:
        net.load_state_dict(best[2])
        log(f"{name}: chosen the state after step {best[1]} ({best[0]:.3f} dB on validation)", flush=True)
    path = os.path.join(out_dir, OUTPUT_NAMES[name])
    export(net, path)
    return net, path


# The learnt haze colour (--only dehaze --from FILE --colour): the branch
# alone learns, every other layer kept as the file has it.
HAZE_COLOUR = Task("dehaze", crop=256, batch=8, steps=1500, lr=2e-3, frame=64)


def haze_colour_views(photos, rng, batch, large=0.0):
    """What the haze colour branch learns on: whole photos (45 to 100 % of
    each side, scaled to 192 to 512 pixels on the longer side, or with
    `large` in a share of the views enlarged to 768 to 2048, as a user's
    photo is much larger than the training photos and the branch looks at
    a fixed number of cells) or 128 to 320 pixel crops at full or half size,
    hazed as the dehazer learns (training haze) and put in the runner's
    64-pixel black frame; a list of (framed 1 x 3 x H x W input, 1 x 3 x 1 x 1
    airlight)."""
    from PIL import Image
    import torch
    f = HAZE_COLOUR.frame
    out = []
    for _ in range(batch):
        levels = photos[int(rng.integers(0, len(photos)))]
        if rng.random() < 0.5:
            photo = levels[0]
            ph, pw = photo.shape[:2]
            ch, cw = max(8, int(ph * rng.uniform(0.45, 1.0))), max(8, int(pw * rng.uniform(0.45, 1.0)))
            y, x = int(rng.integers(0, ph - ch + 1)), int(rng.integers(0, pw - cw + 1))
            enlarge = large and rng.random() < large
            longest = int(rng.integers(768, 2049)) if enlarge else int(rng.integers(192, 513))
            s = longest / max(ch, cw) if enlarge else min(1.0, longest / max(ch, cw))
            im = Image.fromarray(np.round(photo[y:y + ch, x:x + cw] * 255).astype(np.uint8))
            clean = np.asarray(im.resize((max(8, round(cw * s)), max(8, round(ch * s))),
                                         Image.BICUBIC if s > 1 else Image.BOX), np.float32) / 255.0
            clean = np.clip(clean, 0.0, 1.0)
        else:
            side = int(rng.integers(128, 321))
            clean = random_crop(levels[int(rng.integers(0, 2))], side, rng)
        hazy, airlight, _ = training_haze(clean, rng)
        if rng.random() < 0.5:
            hazy = hazy[:, ::-1]
        if rng.random() < 0.5:
            hazy = hazy[::-1]
        hazy = np.pad(hazy, ((f, f), (f, f), (0, 0)))
        out.append((torch.from_numpy(hazy.transpose(2, 0, 1).copy())[None],
                    torch.from_numpy(airlight.astype(np.float32)).view(1, 3, 1, 1)))
    return out


def train_haze_colour(photos, start_from, out_dir, steps=None, threads=2, log=print, validation=None, lr=None,
                      large=0.0):
    """The haze colour branch (HazeColour) on `photos` against the airlight
    each view was hazed with (mean absolute error of the three channels),
    every other layer of the network in `start_from` kept. Every `steps` / 10
    steps over the last two thirds, the whole network clears the validation
    photos' 256 x 256 crops in the runner's frame, and the state with the
    best mean PSNR is kept."""
    import torch
    torch.manual_seed(1234)
    torch.set_num_threads(threads)
    rng = np.random.default_rng(15)
    task = HAZE_COLOUR
    learnt_before = has_layers(start_from, "look.")
    net = load_onnx_weights(build_networks()["dehaze"](look=True), start_from, fresh="look.")
    log(f"dehaze colour: from {start_from}", flush=True)
    for p in net.parameters():
        p.requires_grad_(False)
    params = list(net.look.parameters())
    for p in params:
        p.requires_grad_(True)
    steps = steps or task.steps
    lr = lr or task.lr
    opt = torch.optim.Adam(params, lr=lr)
    sched = torch.optim.lr_scheduler.OneCycleLR(opt, max_lr=lr, total_steps=steps, pct_start=0.1)
    pyramids = [pyramid(p) for p in photos]
    sets = haze_validation_set(task, validation, crop=task.crop) if validation else None
    every = max(1, steps // 10)
    best = None
    if sets and learnt_before:
        # A branch the file had already learnt is a candidate as well.
        best, _ = keep_best(net, task, sets, best, 0, "dehaze colour", log)
    start = time.time()
    running = 0.0
    for step in range(steps):
        loss = 0.0
        for x, airlight in haze_colour_views(pyramids, rng, task.batch, large):
            loss = loss + torch.abs(net.colour(x) - airlight).mean()
        running = take_step(opt, sched, loss / task.batch, running, step)
        if step % 100 == 0 or step == steps - 1:
            log(f"dehaze colour: step {step + 1}/{steps} loss {running:.5f} ({time.time() - start:.0f} s)",
                flush=True)
        if sets and (step + 1 >= steps // 3 and (step + 1) % every == 0 or step == steps - 1):
            best, _ = keep_best(net, task, sets, best, step + 1, "dehaze colour", log)
    if best is not None:
        net.load_state_dict(best[2])
        log(f"dehaze colour: chosen the state after step {best[1]} ({best[0]:.3f} dB on validation)", flush=True)
    net.eval()
    path = os.path.join(out_dir, OUTPUT_NAMES["dehaze"])
    export(net, path)
    return net, path


def has_layers(path, prefix):
    """Whether the ONNX file holds layers whose names start with `prefix`."""
    import onnx
    return any(i.name.startswith(prefix) for i in onnx.load(path).graph.initializer)


def keep_best(net, task, sets, best, step, label, log):
    """The network's validation at `step` (0: the start) logged; returns the
    best (mean, step, state) so far, `best` or this one, and this one."""
    mean, scores = haze_validation(net, task, sets)
    log(f"{label}: {'start' if step == 0 else f'step {step}'} validation {mean:.3f} dB ("
        + ", ".join(f"{k} {v:.2f}" for k, v in scores.items()) + ")", flush=True)
    now = (mean, step, {k: v.clone() for k, v in net.state_dict().items()})
    return (now if best is None or mean > best[0] else best), now


def load_onnx_weights(net, path, fresh=None):
    """The layers of a network this script wrote before (its ONNX file) put
    into `net`; every learnt layer must be there, with its shape, except
    those starting with `fresh` when the file has none of them (they keep
    their initial values)."""
    import onnx
    import torch
    from onnx import numpy_helper
    stored = {i.name: numpy_helper.to_array(i) for i in onnx.load(path).graph.initializer}
    state = net.state_dict()
    for name, _ in net.named_parameters():
        if fresh and name.startswith(fresh) and not any(k.startswith(fresh) for k in stored):
            continue
        if name not in stored:
            raise SystemExit(f"{path}: no layer {name} (not a network of this kind)")
        if tuple(stored[name].shape) != tuple(state[name].shape):
            raise SystemExit(f"{path}: {name} has the shape {stored[name].shape}, not {tuple(state[name].shape)}")
        state[name] = torch.from_numpy(stored[name].copy())
    net.load_state_dict(state)
    return net


def take_step(opt, sched, loss, running, step):
    """One optimiser and schedule step on the loss; the running mean of the
    loss for the log."""
    opt.zero_grad()
    loss.backward()
    opt.step()
    sched.step()
    return 0.98 * running + 0.02 * float(loss) if step else float(loss)


def random_lowlight_exposure(rng):
    """An under-exposure (EV, a little beyond the -1.5 to -4 the tests use)
    and sensor noise as darken() takes them."""
    return (rng.uniform(-4.25, -1.25), rng.uniform(0.0005, 0.003), rng.uniform(0.001, 0.006))


def lowlight_views(photos, rng, batch):
    """What the exposure estimator learns on: views of whole photos as the
    runner passes them (most or all of a photo, 144 to 384 pixels a side,
    black padding on the bottom and right to the next multiple of 12), with
    a slightly changed white balance, darkened; and each view's true gain
    (the inverse of the darkening in linear light)."""
    from PIL import Image
    import torch
    h = int(rng.integers(12, 33)) * 12
    w = int(rng.integers(12, 33)) * 12
    pad_y, pad_x = int(rng.integers(1, 13)), int(rng.integers(1, 13))
    inputs, gains = [], []
    for _ in range(batch):
        photo = photos[int(rng.integers(0, len(photos)))][0]
        ph, pw = photo.shape[:2]
        ch, cw = int(ph * rng.uniform(0.45, 1.0)), int(pw * rng.uniform(0.45, 1.0))
        y, x = int(rng.integers(0, ph - ch + 1)), int(rng.integers(0, pw - cw + 1))
        crop = np.round(photo[y:y + ch, x:x + cw] * 255).astype(np.uint8)
        view = np.asarray(Image.fromarray(crop).resize((w - pad_x, h - pad_y), Image.BILINEAR), np.float32) / 255.0
        if rng.random() < 0.5:
            view = view[:, ::-1]
        balance = np.exp(rng.uniform(-0.1, 0.1, 3)).astype(np.float32)
        view = linear_to_srgb(srgb_to_linear(view) * balance / balance.max())
        ev, read, shot = random_lowlight_exposure(rng)
        padded = np.zeros((h, w, 3), np.float32)
        padded[:h - pad_y, :w - pad_x] = darken(view, ev, rng, read_noise=read, shot=shot)
        inputs.append(padded)
        gains.append(2.0 ** -ev)
    x = torch.from_numpy(np.stack(inputs).transpose(0, 3, 1, 2).copy())
    return x, torch.tensor(gains, dtype=torch.float32).reshape(-1, 1, 1, 1)


def train_lowlight(photos, out_dir, steps, log, exposure_photos=()):
    """The exposure estimator on whole views of `photos` and `exposure_photos`
    against the true gain (least squares on its logarithm), then the
    full-size refinement on crops of `photos` lifted by their true gain,
    against the clean crop. The desktop backgrounds teach the exposure only:
    their smooth, much processed surfaces taught the refinement to smooth more
    (2.0 to 2.6 dB lower on the astronaut)."""
    import torch
    rng = np.random.default_rng(12)
    task = TASKS["lowlight"]
    steps = steps or task.steps
    net = build_networks()["lowlight"]()
    pyramids = [pyramid(p) for p in photos]
    views = pyramids + [pyramid(p) for p in exposure_photos]
    estimator = [p for n, p in net.named_parameters() if n[:1] == "f" or n.startswith("hist")]
    refinement = [p for n, p in net.named_parameters() if n.startswith("r")]
    start = time.time()
    for stage, params in (("exposure", estimator), ("refinement", refinement)):
        opt = torch.optim.AdamW(params, lr=task.lr, weight_decay=1e-4 if stage == "exposure" else 0.0)
        sched = torch.optim.lr_scheduler.OneCycleLR(opt, max_lr=task.lr, total_steps=steps, pct_start=0.1)
        running = 0.0
        if stage == "refinement":
            rng = np.random.default_rng(21)
        for step in range(steps):
            if stage == "exposure":
                x, truth = lowlight_views(views, rng, 16)
                err = torch.log2(net.gain(net_linear(x))[:, :1]) - torch.log2(truth)
                loss = (err * err).mean()
            else:
                x, y, truth = lowlight_crops(task, pyramids, rng)
                err = net(x, truth) - y
                loss = torch.sqrt(err * err + 1e-6).mean()
                # No cast: the crop's channel means as well.
                loss = loss + err.mean(dim=(2, 3)).abs().mean()
            running = take_step(opt, sched, loss, running, step)
            if step % 100 == 0 or step == steps - 1:
                log(f"lowlight {stage}: step {step + 1}/{steps} loss {running:.5f} ({time.time() - start:.0f} s)",
                    flush=True)
    net.eval()
    path = os.path.join(out_dir, OUTPUT_NAMES["lowlight"])
    export(net, path)
    return net, path


def net_linear(x):
    import torch
    return torch.from_numpy(srgb_to_linear(x.numpy()))


def lowlight_crops(task, photos, rng):
    """Crops (full or half size) darkened, their clean originals and true
    gains."""
    import torch
    inputs, targets, gains = [], [], []
    for _ in range(task.batch):
        photo = photos[int(rng.integers(0, len(photos)))]
        clean = random_crop(photo[int(rng.integers(0, 2))], task.crop, rng)
        ev, read, shot = random_lowlight_exposure(rng)
        inputs.append(darken(clean, ev, rng, read_noise=read, shot=shot))
        targets.append(clean)
        gains.append(2.0 ** -ev)
    x = torch.from_numpy(np.stack(inputs).transpose(0, 3, 1, 2).copy())
    y = torch.from_numpy(np.stack(targets).transpose(0, 3, 1, 2).copy())
    return x, y, torch.tensor(gains, dtype=torch.float32).reshape(-1, 1, 1, 1)


def export(net, path):
    import torch
    sample = torch.rand(1, 3, 96, 96, generator=torch.Generator().manual_seed(0))
    with torch.no_grad():
        torch.onnx.export(net, sample, path, opset_version=11, input_names=["image"], output_names=["result"],
                          dynamic_axes={"image": {2: "height", 3: "width"}, "result": {2: "height", 3: "width"}},
                          do_constant_folding=True)


def check_with_opencv(net, path, log=print):
    """The exported file through OpenCV's dnn against the trained network, on
    a size that is a multiple of 12 but not of 8, as it is and in a black
    frame of 12 pixels (what a runner's padding looks like)."""
    try:
        import cv2
    except ImportError:
        log("(python3-opencv not installed: the export is not checked here)")
        return
    import torch
    x = torch.rand(1, 3, 84, 108, generator=torch.Generator().manual_seed(1))
    dnn = cv2.dnn.readNetFromONNX(path)
    diff = 0.0
    for sample in (x, torch.nn.functional.pad(x, (12, 12, 12, 12))):
        with torch.no_grad():
            ref = net(sample).numpy()
        dnn.setInput(sample.numpy())
        diff = max(diff, float(np.abs(dnn.forward() - ref).max()))
    log(f"{os.path.basename(path)}: OpenCV dnn differs from the trained network by at most {diff:.2e}")
    if diff > 1e-3:
        raise SystemExit(f"{path}: OpenCV reads the network differently ({diff})")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--out", default=os.path.join(here, "..", "resources", "retouchmodels"))
    parser.add_argument("--only", choices=sorted(TASKS), action="append")
    parser.add_argument("--threads", type=int, default=2)
    parser.add_argument("--smoke", action="store_true", help="a few steps of each loop (tests)")
    parser.add_argument("--photos", help="train on every PNG/JPEG in this folder instead (with --smoke)")
    parser.add_argument("--from", dest="start_from", metavar="ONNX",
                        help="dehaze only: a second pass in the runner's frame from this file's layers")
    parser.add_argument("--colour", action="store_true",
                        help="with --from: train only the haze colour branch, every other layer kept")
    parser.add_argument("--large-views", type=float, default=0.0, metavar="SHARE",
                        help="with --colour: this share of the whole-photo views enlarged to 768-2048 pixels")
    parser.add_argument("--stage", choices=("frame", "gain"), default="frame",
                        help="with --from: every layer again in the runner's frame (frame), or the gain's "
                             "layers only, given haze colours with realistic errors (gain)")
    parser.add_argument("--bright-objects", type=float, default=0.0, metavar="SHARE",
                        help="dehaze: this share of the crops gets a bright plain ellipse before the haze")
    parser.add_argument("--steps", type=int, help="steps instead of the network's own number")
    parser.add_argument("--lr", type=float, help="peak learning rate instead of the network's own (not lowlight)")
    args = parser.parse_args()
    if args.start_from and args.only != ["dehaze"]:
        raise SystemExit("--from goes with --only dehaze")
    if args.stage != "frame" and not args.start_from:
        raise SystemExit("--stage goes with --from")
    if not 0.0 <= args.bright_objects <= 1.0:
        raise SystemExit("--bright-objects takes a share between 0 and 1")
    if args.start_from and not os.path.isfile(args.start_from):
        raise SystemExit(f"--from {args.start_from}: no such file")
    if args.colour and not args.start_from:
        raise SystemExit("--colour goes with --from (the network whose other layers it keeps)")
    if not 0.0 <= args.large_views <= 1.0 or args.large_views and not args.colour:
        raise SystemExit("--large-views takes a share between 0 and 1, with --colour")
    if args.colour and args.stage != "frame":
        raise SystemExit("--colour trains the haze colour branch alone; --stage is for the other passes")

    if args.photos:
        names = sorted(f for f in os.listdir(args.photos) if f.lower().endswith((".png", ".jpg", ".jpeg")))
        paths = [os.path.join(args.photos, f) for f in names]
    else:
        paths = HAZE_TRAINING_PHOTOS
    if not args.smoke and any(os.path.basename(p) in HELD_OUT for p in paths):
        raise SystemExit("a held-out photo is among the training photos")
    missing = [p for p in paths if not os.path.exists(p)]
    if missing:
        raise SystemExit("missing photos (install opencv-doc python3-skimage python-matplotlib-data): "
                         + " ".join(missing))
    loaded = {p: load_rgb(p) for p in paths}
    if not loaded:
        raise SystemExit("no photos")
    networks = args.only or ["denoise", "lowlight", "dehaze"]
    extra, backgrounds, colour_extra = [], [], []
    if (args.colour or "lowlight" in networks) and not args.photos:
        chosen = LOWLIGHT_EXTRA_PHOTOS + LOWLIGHT_BACKGROUND_PHOTOS
        if any(os.path.basename(p) in HELD_OUT for p in chosen):
            raise SystemExit("a held-out photo is among the low-light training photos")
        missing = [p for p in chosen if not os.path.exists(p)]
        if missing:
            raise SystemExit("missing photos (install opencv-doc lomiri-wallpapers-16.04 lomiri-wallpapers-20.04 "
                             "mate-backgrounds): " + " ".join(missing))
        extra = [load_rgb(p) for p in LOWLIGHT_EXTRA_PHOTOS]
        backgrounds = [load_rgb(p, 1280) for p in LOWLIGHT_BACKGROUND_PHOTOS]
        if args.colour:
            # The haze colour learns from more photos: those of the low-light
            # network as well (smooth processed surfaces matter less there).
            colour_extra = extra + backgrounds
    os.makedirs(args.out, exist_ok=True)
    for name in networks:
        chosen = paths if args.photos or name == "dehaze" else TRAINING_PHOTOS
        validation = None
        if name == "dehaze":
            # The last photo validates in a smoke run (and trains as well).
            validation = chosen[-1:] if args.photos else [p for p in chosen if os.path.basename(p) in HAZE_VALIDATION]
            chosen = chosen if args.photos else [p for p in chosen if p not in validation]
            validation = [loaded[p] for p in validation]
        photos = [loaded[p] for p in chosen]
        if name == "lowlight":
            photos = photos + extra
        if args.colour:
            net, path = train_haze_colour(photos + colour_extra, args.start_from, args.out,
                                          steps=3 if args.smoke else args.steps, threads=args.threads,
                                          validation=validation, lr=args.lr, large=args.large_views)
        else:
            net, path = train(name, photos, args.out, steps=3 if args.smoke else args.steps, threads=args.threads,
                              exposure_photos=backgrounds if name == "lowlight" else (), validation=validation,
                              start_from=args.start_from, lr=args.lr, stage=args.stage,
                              bright_objects=args.bright_objects)
        check_with_opencv(net, path)
        print(f"wrote {path} ({os.path.getsize(path)} bytes)")


if __name__ == "__main__":
    sys.exit(main())

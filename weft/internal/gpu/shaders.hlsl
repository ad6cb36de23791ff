// The GPU renderer's shaders: the pixel shader reproduces the CPU
// rasteriser's coverage, paint, glyph and blending rules for every part
// kind. Batch classes select variants through the HAS_* definitions.
//
// Written for the oldest HLSL compilers we meet (Wine's): no functions of
// our own and no macros that call macros with arguments (the build expands
// every macro with the C preprocessor first, see gen_shaders.cmake), no
// loops (unrolled by macros), no conditional operator, no discard and no
// early return (a transparent result instead), no dynamic indexing, no
// integer literal suffixes, and only the intrinsics abs, min, max,
// saturate, clamp, floor, pow, dot, cross and lerp.
#ifndef HAS_FILL
#define HAS_FILL 1
#define HAS_PAINT 1
#define HAS_BORDER 1
#define HAS_SHADOW 1
#define HAS_GLYPH 1
#define HAS_SUBPIXEL 0
#define HAS_IMAGE 1
#define HAS_TRANSFORM 1
#endif
#ifndef HAS_CONTINUOUS
#define HAS_CONTINUOUS 1
#endif
// The custom-effect variant (its own text; see effect_shader.h).
#ifndef HAS_EFFECT
#define HAS_EFFECT 0
#endif

#define F_CONTINUOUS 1
#define F_BORDER 2
#define F_DASHED 4
#define F_BORDERPAINT 8
#define F_NOFILL 16
#define F_INSET 32
#define F_CLIP 64
#define F_CLIPCONTINUOUS 128
#define F_GRAYSCALE 256
#define F_COLORED 512
#define F_THIN 1024
#define F_FASTTEXT 2048
#define F_HOLE 4096
#define F_PAINTED 8192
#define F_TGLYPH 16384
#define F_MASKPASS 32768
#define F_MASK 65536
#define F_VIDEO 524288

#define HAS(bit) ((flags & (bit)) != 0)
#define SQRT(x) pow(max((x), 0.0), 0.5)
#define CEIL(x) (-floor(-(x)))
#define EXPF(x) pow(2.718281828459045, (x))
#define BOXCOV(lo, hi, q) saturate(min((hi), (q) + 0.5) - max((lo), (q) - 0.5))

cbuffer Frame : register(b0) {
  float4 Target;  // width, height
  float4 Gamma;   // the scene's gamma ratios
};

Texture2D<float4> StopTex : register(t0);
Texture2D<float> MaskAtlas : register(t1);
Texture2D<float4> ColorAtlas : register(t2);
Texture2D<float4> Picture : register(t3);
Texture2D<float> ClipMask : register(t4);
// Video frames: Picture holds the luma plane, Chroma the Cb, Cr plane.
Texture2D<float2> Chroma : register(t5);

#if HAS_EFFECT
cbuffer Effect : register(b1) {
  float4 ImageSize0;
  float4 ImageSize1;
  float4 ImageSize2;
  float4 ImageSize3;
  float4 weft_Backdrop;      // area x, y, reduction factor, 1 when read
  float4 weft_BackdropSize;  // reduced width, height
WEFT_EFFECT_UNIFORMS
};
Texture2D<float4> Image0 : register(t6);
Texture2D<float4> Image1 : register(t7);
Texture2D<float4> Image2 : register(t8);
Texture2D<float4> Image3 : register(t9);
Texture2D<float4> weft_BackdropTex : register(t10);
#endif

struct VSIn {
  float4 Rect : I0;
  float4 Radii : I1;
  float4 Inner : I2;
  float4 Color : I3;
  float4 Color2 : I4;
  float4 Border : I5;
  float4 Grad : I6;
  float4 UV : I7;
  float4 Clip : I8;
  float4 ClipRadii : I9;
  float4 Params : I10;
  float4 T0 : I11;
  float4 T1 : I12;
  float4 T2 : I13;
  uint Vertex : SV_VertexID;
};

struct PSIn {
  float4 Pos : SV_Position;
  nointerpolation float4 Rect : TEXCOORD0;
  nointerpolation float4 Radii : TEXCOORD1;
  nointerpolation float4 Inner : TEXCOORD2;
  nointerpolation float4 Color : TEXCOORD3;
  nointerpolation float4 Color2 : TEXCOORD4;
  nointerpolation float4 Border : TEXCOORD5;
  nointerpolation float4 Grad : TEXCOORD6;
  nointerpolation float4 UV : TEXCOORD7;
  nointerpolation float4 Clip : TEXCOORD8;
  nointerpolation float4 ClipRadii : TEXCOORD9;
  nointerpolation float4 Params : TEXCOORD10;
  nointerpolation float4 T0 : TEXCOORD11;
  nointerpolation float4 T1 : TEXCOORD12;
  nointerpolation float4 T2 : TEXCOORD13;
};

struct PSOut {
  float4 Color : SV_Target0;
  float4 Weight : SV_Target1;
};

// OUT = the point Q mapped by the rows R0, R1, R2 (projective division
// when the last row is not (0, 0, 1)).
#define MAPPOINT(OUT, R0, R1, R2, Q) { \
  float3 mp_h = float3((Q), 1); \
  float mp_x = dot((R0), mp_h); \
  float mp_y = dot((R1), mp_h); \
  if ((R2).x != 0 || (R2).y != 0 || (R2).z != 1) { \
    float mp_w = max(dot((R2), mp_h), 1e-6); \
    mp_x = mp_x / mp_w; \
    mp_y = mp_y / mp_w; \
  } \
  OUT = float2(mp_x, mp_y); }

PSIn VSMain(VSIn v) {
  PSIn o;
  o.Rect = v.Rect;
  o.Radii = v.Radii;
  o.Inner = v.Inner;
  o.Color = v.Color;
  o.Color2 = v.Color2;
  o.Border = v.Border;
  o.Grad = v.Grad;
  o.UV = v.UV;
  o.Clip = v.Clip;
  o.ClipRadii = v.ClipRadii;
  o.Params = v.Params;
  o.T0 = v.T0;
  o.T1 = v.T1;
  o.T2 = v.T2;
  uint flags = (uint)v.Params.z;
  float margin = 0;
  if (v.Params.x == 1 && !HAS(F_INSET)) margin = 3 * v.Grad.y;
  float x0 = min(v.Rect.x, v.Rect.x + v.Rect.z) - margin;
  float x1 = max(v.Rect.x, v.Rect.x + v.Rect.z) + margin;
  float y0 = min(v.Rect.y, v.Rect.y + v.Rect.w) - margin;
  float y1 = max(v.Rect.y, v.Rect.y + v.Rect.w) + margin;
  if (v.T0.w != 0) {
    // The forward transform: the inverse of the device-to-local rows.
    float3 a = v.T0.xyz;
    float3 b = v.T1.xyz;
    float3 c = v.T2.xyz;
    float3 c0 = cross(b, c);
    float3 c1 = cross(c, a);
    float3 c2 = cross(a, b);
    float det = dot(a, c0);
    float3 f0 = float3(c0.x, c1.x, c2.x) / det;
    float3 f1 = float3(c0.y, c1.y, c2.y) / det;
    float3 f2 = float3(c0.z, c1.z, c2.z) / det;
    float k = abs(f2.z);
    if (k > 1e-12) {
      f0 = f0 / k;
      f1 = f1 / k;
      f2 = f2 / k;
    }
    float2 p0;
    float2 p1;
    float2 p2;
    float2 p3;
    MAPPOINT(p0, f0, f1, f2, float2(x0, y0))
    MAPPOINT(p1, f0, f1, f2, float2(x1, y0))
    MAPPOINT(p2, f0, f1, f2, float2(x1, y1))
    MAPPOINT(p3, f0, f1, f2, float2(x0, y1))
    x0 = min(min(p0.x, p1.x), min(p2.x, p3.x));
    x1 = max(max(p0.x, p1.x), max(p2.x, p3.x));
    y0 = min(min(p0.y, p1.y), min(p2.y, p3.y));
    y1 = max(max(p0.y, p1.y), max(p2.y, p3.y));
  }
  float4 box = float4(floor(x0), floor(y0), CEIL(x1), CEIL(y1));
  if (HAS(F_CLIP)) {
    float4 cb = float4(floor(v.Clip.x), floor(v.Clip.y), CEIL(v.Clip.x + v.Clip.z),
                       CEIL(v.Clip.y + v.Clip.w));
    if (HAS(F_MASKPASS)) {
      box = cb;
    } else {
      box = float4(max(box.xy, cb.xy), min(box.zw, cb.zw));
    }
  }
  box.zw = max(box.zw, box.xy);
  float fx = (float)(v.Vertex & 1);
  float fy = (float)(v.Vertex >> 1);
  float2 p = lerp(box.xy, box.zw, float2(fx, fy));
  o.Pos = float4(p.x / Target.x * 2 - 1, 1 - p.y / Target.y * 2, 0, 1);
  return o;
}

// OUT = component C (0..3) of the vector V.
#define PICK(OUT, V, C) { \
  OUT = (V).w; \
  if ((C) == 0) OUT = (V).x; \
  if ((C) == 1) OUT = (V).y; \
  if ((C) == 2) OUT = (V).z; }

// Continuous corners: the reach along each edge and the exponent of the
// corner curve, blended towards circular where a side is too short.
#define CORNERSHAPE(REACH, N, RECT, R) { \
  float4 cs_r = (R); \
  float4 cs_bw = saturate((1.528665 - (RECT).z / (cs_r + cs_r.yxwz)) / 0.528665); \
  float4 cs_bh = saturate((1.528665 - (RECT).w / (cs_r + cs_r.wzyx)) / 0.528665); \
  float4 cs_t = max(cs_bw, cs_bh); \
  float4 cs_e = 1.528665 * cs_r; \
  REACH = cs_e - (cs_e - cs_r) * cs_t; \
  N = 2 + (3.2589 - 2) * (1 - cs_t); \
  if (!(cs_r.x > 0)) { REACH.x = cs_r.x; N.x = 2; } \
  if (!(cs_r.y > 0)) { REACH.y = cs_r.y; N.y = 2; } \
  if (!(cs_r.z > 0)) { REACH.z = cs_r.z; N.z = 2; } \
  if (!(cs_r.w > 0)) { REACH.w = cs_r.w; N.w = 2; } }

#define CORNERDIST(OUT, E, K, U, V) { \
  float cd_u = (U); \
  float cd_v = (V); \
  if (cd_u <= 0) { \
    OUT = cd_v - (E); \
  } else if (cd_v <= 0) { \
    OUT = cd_u - (E); \
  } else if ((K) == 2) { \
    OUT = SQRT(cd_u * cd_u + cd_v * cd_v) - (E); \
  } else { \
    float cd_m = max(cd_u, cd_v); \
    float cd_a = pow(min(cd_u, cd_v) / cd_m, (K)); \
    OUT = cd_m * pow(1 + cd_a, 1 / (K)) - (E); \
  } }

#define CORNERINSET(OUT, E, K, DEPTH) { \
  float ci_d = (DEPTH); \
  if ((E) <= 0 || ci_d >= (E)) { \
    OUT = 0; \
  } else if (ci_d <= 0) { \
    OUT = (E); \
  } else { \
    float ci_v = (E) - ci_d; \
    if ((K) == 2) { \
      OUT = (E) - SQRT((E) * (E) - ci_v * ci_v); \
    } else { \
      OUT = (E) - (E) * pow(max(1 - pow(ci_v / (E), (K)), 0), 1 / (K)); \
    } \
  } }

#if HAS_CONTINUOUS
#define CONTINUOUSCOV(OUT, Q, RECT, R) { \
  float4 cc_reach; \
  float4 cc_n; \
  CORNERSHAPE(cc_reach, cc_n, RECT, R) \
  float cc_cx = (RECT).x + (RECT).z / 2; \
  float cc_cy = (RECT).y + (RECT).w / 2; \
  int cc_c = 2; \
  if ((Q).x < cc_cx) { \
    cc_c = 3; \
    if ((Q).y < cc_cy) cc_c = 0; \
  } else { \
    if ((Q).y < cc_cy) cc_c = 1; \
  } \
  float cc_e; \
  float cc_k; \
  PICK(cc_e, cc_reach, cc_c) \
  PICK(cc_k, cc_n, cc_c) \
  float cc_ix = (RECT).x + (RECT).z - cc_e; \
  float cc_sx = 1; \
  if (cc_c == 0 || cc_c == 3) { cc_ix = (RECT).x + cc_e; cc_sx = -1; } \
  float cc_iy = (RECT).y + (RECT).w - cc_e; \
  float cc_sy = 1; \
  if (cc_c == 0 || cc_c == 1) { cc_iy = (RECT).y + cc_e; cc_sy = -1; } \
  float cc_u = ((Q).x - cc_ix) * cc_sx; \
  float cc_v = ((Q).y - cc_iy) * cc_sy; \
  if (cc_e <= 0 || cc_u <= 0 || cc_v <= 0) { \
    OUT = BOXCOV((RECT).x, (RECT).x + (RECT).z, (Q).x) * BOXCOV((RECT).y, (RECT).y + (RECT).w, (Q).y); \
  } else { \
    float cc_d; \
    CORNERDIST(cc_d, cc_e, cc_k, cc_u, cc_v) \
    if (cc_d > 2) { \
      OUT = 0; \
    } else if (cc_d < -2) { \
      OUT = 1; \
    } else { \
      float cc_dx; \
      float cc_dy; \
      CORNERDIST(cc_dx, cc_e, cc_k, cc_u + cc_sx / 16, cc_v) \
      CORNERDIST(cc_dy, cc_e, cc_k, cc_u, cc_v + cc_sy / 16) \
      float cc_g = abs(cc_dx - cc_d) + abs(cc_dy - cc_d); \
      OUT = saturate(0.5 - (cc_d / 16) / max(cc_g, 1e-6)); \
    } \
  } }
#endif

// OUT = coverage of the pixel centred at Q by a rounded rectangle
// (normalised box RECT, fitted radii R, continuous corners when CONT).
#if HAS_CONTINUOUS
#define SHAPECOV(OUT, Q, RECT, R, CONT) { \
  if ((CONT) && ((R).x > 0 || (R).y > 0 || (R).z > 0 || (R).w > 0)) { \
    CONTINUOUSCOV(OUT, Q, RECT, R) \
  } else { \
    CIRCULARCOV(OUT, Q, RECT, R) \
  } }
#else
#define SHAPECOV(OUT, Q, RECT, R, CONT) CIRCULARCOV(OUT, Q, RECT, R)
#endif

#define CIRCULARCOV(OUT, Q, RECT, R) { \
  float sc_x = (Q).x - ((RECT).x + (RECT).z / 2); \
  float sc_y = (Q).y - ((RECT).y + (RECT).w / 2); \
  float sc_r = (R).w; \
  if (sc_x < 0 && sc_y < 0) { \
    sc_r = (R).x; \
  } else if (sc_y < 0) { \
    sc_r = (R).y; \
  } else if (sc_x >= 0) { \
    sc_r = (R).z; \
  } \
  if (sc_r <= 0) { \
    OUT = BOXCOV((RECT).x, (RECT).x + (RECT).z, (Q).x) * BOXCOV((RECT).y, (RECT).y + (RECT).w, (Q).y); \
  } else { \
    float sc_qx = abs(sc_x) - (RECT).z / 2 + sc_r; \
    float sc_qy = abs(sc_y) - (RECT).w / 2 + sc_r; \
    float sc_d = max(sc_qx, sc_qy) - sc_r; \
    if (sc_qx > 0 && sc_qy > 0) sc_d = SQRT(sc_qx * sc_qx + sc_qy * sc_qy) - sc_r; \
    OUT = saturate(0.5 - sc_d); \
  } }

#define STOPTEXEL(I) int3(((I) * 2) % 1024, ((I) * 2) / 1024, 0)
#define STOPCOLOR(I) StopTex.Load(STOPTEXEL(I))
#define STOPLAB(I) StopTex.Load(STOPTEXEL(I) + int3(1, 0, 0))
#define LINEARTOSRGB(OUT, X) { \
  float ls_x = (X); \
  if (ls_x <= 0.0031308) { OUT = ls_x * 12.92; } else { OUT = 1.055 * pow(ls_x, 1 / 2.4) - 0.055; } }

// Loops are unrolled: Wine's compiler gets loops wrong.
#define LK_STEP(J) if ((J) < lk_count - 1) { if (STOPLAB(lk_first + (J)).w < lk_t) lk_i = (J) + 1; }
#define LK_STEPS LK_STEP(1) LK_STEP(2) LK_STEP(3) LK_STEP(4) LK_STEP(5) LK_STEP(6) LK_STEP(7) LK_STEP(8) LK_STEP(9) LK_STEP(10) LK_STEP(11) LK_STEP(12) LK_STEP(13) LK_STEP(14) LK_STEP(15) LK_STEP(16) LK_STEP(17) LK_STEP(18) LK_STEP(19) LK_STEP(20) LK_STEP(21) LK_STEP(22) LK_STEP(23) LK_STEP(24) LK_STEP(25) LK_STEP(26) LK_STEP(27) LK_STEP(28) LK_STEP(29) LK_STEP(30)

// OUT = the stops of reference REF looked up at T (OKLAB: mixed in Oklab).
#define LOOKUP(OUT, T, REF, OKLAB) { \
  float lk_t = (T); \
  int lk_first = (int)((REF) / 64); \
  int lk_count = (int)((REF) - lk_first * 64); \
  int lk_last = lk_first + lk_count - 1; \
  if (!(lk_t > STOPLAB(lk_first).w)) { \
    OUT = STOPCOLOR(lk_first); \
  } else if (lk_t >= STOPLAB(lk_last).w) { \
    OUT = STOPCOLOR(lk_last); \
  } else { \
    int lk_i = 1; \
    LK_STEPS \
    float4 lk_ca = STOPCOLOR(lk_first + lk_i - 1); \
    float4 lk_la = STOPLAB(lk_first + lk_i - 1); \
    float4 lk_cb = STOPCOLOR(lk_first + lk_i); \
    float4 lk_lb = STOPLAB(lk_first + lk_i); \
    float lk_k = saturate((lk_t - lk_la.w) / max(lk_lb.w - lk_la.w, 1e-6)); \
    if (OKLAB) { \
      float lk_alpha = lk_ca.w + (lk_cb.w - lk_ca.w) * lk_k; \
      if (lk_alpha <= 0) { \
        OUT = float4(0, 0, 0, 0); \
      } else { \
        float3 lk_m = (lk_la.xyz + (lk_lb.xyz - lk_la.xyz) * lk_k) / lk_alpha; \
        float lk_l = lk_m.x + 0.3963377774 * lk_m.y + 0.2158037573 * lk_m.z; \
        float lk_mm = lk_m.x - 0.1055613458 * lk_m.y - 0.0638541728 * lk_m.z; \
        float lk_s = lk_m.x - 0.0894841775 * lk_m.y - 1.2914855480 * lk_m.z; \
        lk_l = lk_l * lk_l * lk_l; \
        lk_mm = lk_mm * lk_mm * lk_mm; \
        lk_s = lk_s * lk_s * lk_s; \
        float lk_r; \
        float lk_g; \
        float lk_b; \
        LINEARTOSRGB(lk_r, 4.0767416621 * lk_l - 3.3077115913 * lk_mm + 0.2309699292 * lk_s) \
        LINEARTOSRGB(lk_g, -1.2684380046 * lk_l + 2.6097574011 * lk_mm - 0.3413193965 * lk_s) \
        LINEARTOSRGB(lk_b, -0.0041960863 * lk_l - 0.7034186147 * lk_mm + 1.7076147010 * lk_s) \
        OUT = float4(saturate(float3(lk_r, lk_g, lk_b)) * lk_alpha, lk_alpha); \
      } \
    } else { \
      OUT = lk_ca * (1 - lk_k) + lk_cb * lk_k; \
    } \
  } }

// OUT = atan2(Y, X) (minimax polynomial, error below 1e-7 radians).
#define ATAN2(OUT, Y, X) { \
  float at_y = (Y); \
  float at_x = (X); \
  float at_ax = abs(at_x); \
  float at_ay = abs(at_y); \
  float at_a = min(at_ax, at_ay) / max(max(at_ax, at_ay), 1e-30); \
  float at_s = at_a * at_a; \
  float at_r = ((((((((-0.0040540580 * at_s + 0.0218612288) * at_s - 0.0559098861) * at_s + \
      0.0964200441) * at_s - 0.1390853351) * at_s + 0.1994653599) * at_s - 0.3332985605) * at_s + \
      0.9999993329) * at_a); \
  if (at_ay > at_ax) at_r = 1.5707963268 - at_r; \
  if (at_x < 0) at_r = 3.1415926536 - at_r; \
  if (at_y < 0) at_r = -at_r; \
  OUT = at_r; }

// OUT = the paint of kind KIND at Q (premultiplied).
#define PAINT(OUT, Q, KIND, G, REF, ORIGIN) { \
  int pt_k = (int)(KIND); \
  bool pt_ok = pt_k == 2 || pt_k == 5 || pt_k == 7 || pt_k == 9; \
  float4 pt_g = (G); \
  if (pt_k == 3) { \
    int pt_first = (int)((REF) / 64); \
    float4 pt_c1 = STOPCOLOR(pt_first); \
    float4 pt_c2 = STOPCOLOR(pt_first + 1); \
    float pt_period = pt_g.w; \
    float pt_s = ((Q).y - (ORIGIN).y) * pt_g.y + ((Q).x - (ORIGIN).x) * pt_g.x; \
    if (!(pt_period > 0)) { \
      OUT = pt_c1; \
    } else { \
      pt_s = pt_s - pt_period * floor(pt_s / pt_period); \
      if (pt_s >= pt_period) pt_s -= pt_period; \
      float pt_l = saturate(min(pt_s + 0.5, pt_g.z - pt_s + 0.5)); \
      pt_l = max(pt_l, saturate(pt_s - pt_period + 0.5)); \
      OUT = pt_c1 * pt_l + pt_c2 * (1 - pt_l); \
    } \
  } else { \
    float pt_t = 0; \
    if (pt_k == 6 || pt_k == 7) { \
      ATAN2(pt_t, (Q).x - pt_g.x, -((Q).y - pt_g.y)) \
      pt_t = (pt_t - pt_g.z) / 6.283185307179586; \
      pt_t -= floor(pt_t); \
    } else if (pt_k == 8 || pt_k == 9) { \
      float pt_dx = (Q).x - pt_g.x; \
      float pt_dy = (Q).y - pt_g.y; \
      pt_t = SQRT(pt_dx * pt_dx + pt_dy * pt_dy) / max(pt_g.z, 1e-4); \
    } else { \
      float pt_gx = pt_g.z - pt_g.x; \
      float pt_gy = pt_g.w - pt_g.y; \
      float pt_len2 = pt_gx * pt_gx + pt_gy * pt_gy; \
      if (pt_len2 > 0) pt_t = (((Q).x - pt_g.x) * pt_gx + ((Q).y - pt_g.y) * pt_gy) / max(pt_len2, 1e-4); \
      if (pt_k == 1 || pt_k == 2) pt_t = saturate(pt_t); \
    } \
    LOOKUP(OUT, pt_t, REF, pt_ok) \
  } }

// OUT = the corrected coverage A of text with straight colour RGB.
#define CORRECT(OUT, A, LOD, CONTRAST, LUM, INTENSITY) { \
  float cr_a = (A); \
  float cr_k = (CONTRAST) + (LOD) * saturate(4 * (LUM) - 3); \
  float cr_a1 = (1 + cr_k) * cr_a / (cr_k * cr_a + 1); \
  OUT = saturate(cr_a1 + cr_a1 * (1 - cr_a1) * ((Gamma.x * (INTENSITY) + Gamma.y) * cr_a1 + Gamma.z * (INTENSITY) + Gamma.w)); }

#define ERF(OUT, X) { \
  float ef_x = (X); \
  float ef_a = abs(ef_x); \
  float ef_a2 = ef_a * ef_a; \
  float ef_d = 1 + 0.278393 * ef_a + 0.230389 * ef_a2 + 0.078108 * ef_a2 * ef_a2; \
  ef_d = ef_d * ef_d; \
  ef_d = ef_d * ef_d; \
  OUT = 1 - 1 / ef_d; \
  if (ef_x < 0) OUT = -OUT; }

// One of the four samples of a row of the blurred box (inside BLURREDBOX).
#define BB_STEP(K, C) { \
  float bb_yk = bb_lo + bb_part * ((K) + 0.5); \
  float bb_dy = bb_yc - bb_yk; \
  float bb_wk = EXPF(-bb_dy * bb_dy / (2 * bb_sigma * bb_sigma)) * bb_norm * bb_part; \
  bb_W += bb_wk; \
  float bb_hk = bb_hw; \
  if (bb_R > 0) { \
    if (bb_cont) { \
      float bb_in; \
      CORNERINSET(bb_in, bb_reach.x, bb_n.x, bb_hh - abs(bb_yk - bb_cy)) \
      bb_hk = bb_hw - bb_in; \
    } else { \
      float bb_z = bb_hh - bb_R - abs(bb_yk - bb_cy); \
      if (bb_z < 0) bb_hk = bb_hw - bb_R + SQRT(bb_R * bb_R - bb_z * bb_z); \
    } \
  } \
  bb_w.C = bb_wk; \
  bb_h.C = bb_hk; \
  bb_min = min(bb_min, bb_hk); }

// The blurred box of RECT (radius R on every corner) at Q: OK false when
// the row's weight is too small, VALUE the blurred coverage. INNER: columns
// deep inside take the row's weight as they are.
#define BLURREDBOX(OK, VALUE, Q, RECT, R, CONT, SIGMA, INNER) { \
  float bb_sigma = max((SIGMA), 1e-3); \
  float bb_kk = 1 / (bb_sigma * 1.4142135623730951); \
  float bb_cx = (RECT).x + (RECT).z / 2; \
  float bb_cy = (RECT).y + (RECT).w / 2; \
  float bb_hw = (RECT).z / 2; \
  float bb_hh = (RECT).w / 2; \
  float bb_R = (R); \
  bool bb_cont = (CONT); \
  float4 bb_reach; \
  float4 bb_n; \
  CORNERSHAPE(bb_reach, bb_n, RECT, float4(bb_R, bb_R, bb_R, bb_R)) \
  float bb_yc = (Q).y; \
  float bb_lo = max(bb_yc - 3 * bb_sigma, bb_cy - bb_hh); \
  float bb_hi = min(bb_yc + 3 * bb_sigma, bb_cy + bb_hh); \
  OK = false; \
  VALUE = 0; \
  if (bb_hi > bb_lo) { \
    float bb_part = (bb_hi - bb_lo) / 4; \
    float bb_norm = 1 / (bb_sigma * 2.5066282746310002); \
    float4 bb_w = float4(0, 0, 0, 0); \
    float4 bb_h = float4(0, 0, 0, 0); \
    float bb_W = 0; \
    float bb_min = bb_hw; \
    BB_STEP(0, x) \
    BB_STEP(1, y) \
    BB_STEP(2, z) \
    BB_STEP(3, w) \
    if (bb_W > 0.002) { \
      OK = true; \
      float bb_col = floor((Q).x); \
      float bb_i0 = CEIL(bb_cx - bb_min + 3.677 * bb_sigma - 0.5); \
      float bb_i1 = floor(bb_cx + bb_min - 3.677 * bb_sigma - 0.5) + 1; \
      if ((INNER) && bb_col >= bb_i0 && bb_col < bb_i1) { \
        VALUE = bb_W; \
      } else { \
        float bb_d = (Q).x - bb_cx; \
        float4 bb_ea; \
        float4 bb_eb; \
        ERF(bb_ea.x, (bb_d + bb_h.x) * bb_kk) \
        ERF(bb_ea.y, (bb_d + bb_h.y) * bb_kk) \
        ERF(bb_ea.z, (bb_d + bb_h.z) * bb_kk) \
        ERF(bb_ea.w, (bb_d + bb_h.w) * bb_kk) \
        ERF(bb_eb.x, (bb_d - bb_h.x) * bb_kk) \
        ERF(bb_eb.y, (bb_d - bb_h.y) * bb_kk) \
        ERF(bb_eb.z, (bb_d - bb_h.z) * bb_kk) \
        ERF(bb_eb.w, (bb_d - bb_h.w) * bb_kk) \
        VALUE = dot(bb_w, 0.5 * (bb_ea - bb_eb)); \
      } \
    } \
  } }

PSOut PSMain(PSIn i) {
  PSOut o;
  o.Color = float4(0, 0, 0, 0);
  o.Weight = float4(0, 0, 0, 0);
  uint flags = (uint)i.Params.z;
  float2 dev = i.Pos.xy;
  // 0: the pixel gets nothing (Wine's compiler drops early returns, so the
  // shader runs to its end and zeroes the result).
  float keep = 1;
  float cc = 1;
  if (HAS(F_CLIP)) SHAPECOV(cc, dev, i.Clip, i.ClipRadii, HAS(F_CLIPCONTINUOUS))
  if (HAS(F_MASK)) cc *= ClipMask.Load(int3(int2(dev), 0));
  if (cc <= 0) keep = 0;
#if HAS_SUBPIXEL
  {
    int2 t = int2(i.UV.xy) + int2(floor(dev) - i.Rect.xy);
    float3 cov = ColorAtlas.Load(int3(t, 0)).xyz;
    if (!HAS(F_FASTTEXT)) {
      float3 tc = i.Inner.xyz;
      float lod = 0;
      if (HAS(F_THIN)) lod = 0.5;
      float lum = 0.30 * tc.x + 0.59 * tc.y + 0.11 * tc.z;
      float3 fixed3;
      CORRECT(fixed3.x, cov.x, lod, i.Inner.w, lum, tc.x)
      CORRECT(fixed3.y, cov.y, lod, i.Inner.w, lum, tc.y)
      CORRECT(fixed3.z, cov.z, lod, i.Inner.w, lum, tc.z)
      cov = fixed3;
    }
    float4 color = i.Color;
    if (HAS(F_PAINTED)) PAINT(color, dev, i.Params.y, i.Grad, i.Params.w, i.Rect.xy)
    float3 k = cov * cc;
    float ka = (cov.x + cov.y + cov.z) / 3 * cc;
    o.Color = float4(color.xyz * k, color.w * ka);
    o.Weight = float4(color.w * k, color.w * ka);
  }
#else
  float2 p = dev;
#if HAS_TRANSFORM
  if (i.T0.w != 0) MAPPOINT(p, i.T0.xyz, i.T1.xyz, i.T2.xyz, dev)
#endif
  float4 c = float4(0, 0, 0, 0);
  int part = (int)i.Params.x;
#if HAS_FILL
  if (part == 0) {
    bool cont = HAS(F_CONTINUOUS);
    float f;
    SHAPECOV(f, p, i.Rect, i.Radii, cont)
    if (f <= 0) keep = 0;
    if (HAS(F_HOLE)) {
      c = float4(0, 0, 0, f * i.Color.w);
    } else {
      float4 pv = float4(0, 0, 0, 0);
#if HAS_PAINT
      if (i.Params.y != 0) PAINT(pv, p, i.Params.y, i.Grad, i.Params.w, i.Rect.xy)
#endif
      float4 fc = float4(0, 0, 0, 0);
      if (!HAS(F_NOFILL)) {
        fc = i.Color;
        if (i.Params.y != 0 && !HAS(F_BORDERPAINT)) fc = pv;
      }
      c = fc * f;
#if HAS_BORDER
      if (HAS(F_BORDER)) {
        float4 ib = float4(i.Rect.x + i.Border.w, i.Rect.y + i.Border.x,
                           max(i.Rect.z - i.Border.w - i.Border.y, 0),
                           max(i.Rect.w - i.Border.x - i.Border.z, 0));
        float fi;
        SHAPECOV(fi, p, ib, i.Inner, cont)
        float b = f - fi;
        if (b > 0 && HAS(F_DASHED)) {
          // The nearest edge in units of its own width; ties prefer top,
          // right, bottom, left.
          float4 o4 = i.Rect;
          float4 bw = i.Border;
          float4 d = float4(p.y - o4.y, o4.x + o4.z - p.x, o4.y + o4.w - p.y, p.x - o4.x);
          int edge = -1;
          float best = 0;
          if (bw.x > 0) { edge = 0; best = d.x / bw.x; }
          if (bw.y > 0 && (edge < 0 || d.y / bw.y < best)) { edge = 1; best = d.y / bw.y; }
          if (bw.z > 0 && (edge < 0 || d.z / bw.z < best)) { edge = 2; best = d.z / bw.z; }
          if (bw.w > 0 && (edge < 0 || d.w / bw.w < best)) { edge = 3; best = d.w / bw.w; }
          float dash = 0;
          if (edge >= 0) {
            float w;
            PICK(w, bw, edge)
            float pos = p.x - o4.x;
            float len = o4.z;
            if (edge == 1) { pos = p.y - o4.y; len = o4.w; }
            if (edge == 2) { pos = o4.x + o4.z - p.x; len = o4.z; }
            if (edge == 3) { pos = o4.y + o4.w - p.y; len = o4.w; }
            float kd = max(1, floor((len / (3 * w) + 1) / 2 + 0.5));
            float n = 2 * kd - 1;
            float seg = len / n;
            if (seg > 0) {
              float idx = clamp(floor(pos / seg), 0, n - 1);
              float t = pos - idx * seg;
              float dist = min(t, seg - t);
              float sd = dist;
              if (idx - 2 * floor(idx / 2) == 0) sd = -dist;
              if (pos < 0) sd = -pos;
              if (pos > len) sd = pos - len;
              dash = saturate(0.5 - sd);
            }
          }
          b *= dash;
        }
        float4 bc = float4(0, 0, 0, 0);
        if (b > 0) {
          bc = i.Color2;
          if (HAS(F_BORDERPAINT)) bc = pv * i.Color2;
        }
        b = max(b, 0);
        c = fc * (f * (1 - bc.w * b)) + bc * b;
      }
#endif
    }
  }
#endif
#if HAS_SHADOW
  if (part == 1) {
    bool cont = HAS(F_CONTINUOUS);
    bool boxCont = i.Grad.w != 0;
    float sigma = i.Grad.y;
    float v = 0;
    if (HAS(F_INSET)) {
      float f;
      SHAPECOV(f, p, i.Rect, i.Radii, cont)
      if (f <= 0) keep = 0;
      float inside = 0;
      if (sigma < 0.5) {
        SHAPECOV(inside, p, i.Border, i.Inner, boxCont)
      } else {
        bool ok;
        float bv;
        BLURREDBOX(ok, bv, p, i.Border, i.Grad.x, boxCont, sigma, false)
        if (ok) inside = saturate(bv);
      }
      v = f * (1 - inside);
    } else {
      bool ok;
      BLURREDBOX(ok, v, p, i.Rect, i.Grad.x, boxCont, sigma, i.T0.w == 0)
      if (!ok) keep = 0;
      if (i.Grad.z != 0) {
        float k;
        SHAPECOV(k, p, i.Border, i.Inner, boxCont)
        if (k >= 1) keep = 0;
        v *= 1 - k;
      }
    }
    if (v <= 0.002) keep = 0;
    c = i.Color * min(v, 1);
  }
#endif
#if HAS_GLYPH
  if (part == 2 || part == 5) {
    bool colored = HAS(F_COLORED);
    int fromColor = 0;
    if (colored) fromColor = 1;
    if (part == 5) fromColor = 1;
    float4 tint = i.Color;
    if (HAS(F_PAINTED)) PAINT(tint, dev, i.Params.y, i.Grad, i.Params.w, i.Rect.xy)
    float4 s = float4(0, 0, 0, 0);
    if (HAS(F_TGLYPH)) {
      float4 g = i.Rect;
      if (p.x < g.x || p.y < g.y || p.x >= g.x + g.z || p.y >= g.y + g.w) keep = 0;
      float fx = i.UV.x + (p.x - g.x) / max(g.z, 1e-6) * i.UV.z - 0.5;
      float fy = i.UV.y + (p.y - g.y) / max(g.w, 1e-6) * i.UV.w - 0.5;
      int lastX = (int)(i.UV.x + i.UV.z) - 1;
      int lastY = (int)(i.UV.y + i.UV.w) - 1;
      int x0 = clamp((int)floor(fx), (int)i.UV.x, lastX);
      int y0 = clamp((int)floor(fy), (int)i.UV.y, lastY);
      int x1 = min(x0 + 1, lastX);
      int y1 = min(y0 + 1, lastY);
      float ax = saturate(fx - floor(fx));
      float ay = saturate(fy - floor(fy));
      if (fromColor == 1) {
        s = (ColorAtlas.Load(int3(x0, y0, 0)) * (1 - ax) + ColorAtlas.Load(int3(x1, y0, 0)) * ax) * (1 - ay) +
            (ColorAtlas.Load(int3(x0, y1, 0)) * (1 - ax) + ColorAtlas.Load(int3(x1, y1, 0)) * ax) * ay;
      } else {
        float m = (MaskAtlas.Load(int3(x0, y0, 0)) * (1 - ax) + MaskAtlas.Load(int3(x1, y0, 0)) * ax) * (1 - ay) +
                  (MaskAtlas.Load(int3(x0, y1, 0)) * (1 - ax) + MaskAtlas.Load(int3(x1, y1, 0)) * ax) * ay;
        s = float4(m, m, m, m);
      }
    } else {
      int3 t = int3(int2(i.UV.xy) + int2(floor(dev) - i.Rect.xy), 0);
      if (colored) {
        s = ColorAtlas.Load(t);
      } else {
        float m = MaskAtlas.Load(t);
        if (m <= 0) keep = 0;
        s = float4(m, m, m, m);
      }
    }
    if (colored) {
      c = s * i.Color.w;
    } else {
      float a = s.x;
      if (!HAS(F_FASTTEXT)) {
        float3 tc = i.Inner.xyz;
        float lod = 0;
        if (HAS(F_THIN)) lod = 0.5;
        CORRECT(a, s.x, lod, i.Inner.w, 0.30 * tc.x + 0.59 * tc.y + 0.11 * tc.z,
                0.25 * tc.x + 0.5 * tc.y + 0.25 * tc.z)
      }
      c = tint * a;
    }
  }
#endif
#if HAS_IMAGE
  if (part == 3 || part == 4) {
    float4 r = i.Rect;
    float4 nb = float4(min(r.x, r.x + r.z), min(r.y, r.y + r.w), abs(r.z), abs(r.w));
    float cov;
    SHAPECOV(cov, p, nb, i.Radii, HAS(F_CONTINUOUS))
    if (cov <= 0) keep = 0;
    float u = i.UV.x + (p.x - r.x) * (i.UV.z / r.z);
    float w = i.UV.y + (p.y - r.y) * (i.UV.w / r.w);
    if (part == 4) {
      u = floor(u) + 0.5;
      w = floor(w) + 0.5;
    }
    float fx = u - 0.5;
    float fy = w - 0.5;
    float flx = floor(fx);
    float fly = floor(fy);
    float ax = fx - flx;
    float ay = fy - fly;
    int lx = (int)i.Grad.x;
    int ly = (int)i.Grad.y;
    int hx = (int)i.Grad.z;
    int hy = (int)i.Grad.w;
    int x0 = clamp((int)flx, lx, hx);
    int x1 = clamp((int)flx + 1, lx, hx);
    int y0 = clamp((int)fly, ly, hy);
    int y1 = clamp((int)fly + 1, ly, hy);
    float4 s = Picture.Load(int3(x0, y0, 0)) * ((1 - ax) * (1 - ay)) +
               Picture.Load(int3(x1, y0, 0)) * (ax * (1 - ay)) +
               Picture.Load(int3(x0, y1, 0)) * ((1 - ax) * ay) +
               Picture.Load(int3(x1, y1, 0)) * (ax * ay);
    if (HAS(F_VIDEO)) {
      // Luma and chroma sampled apart (chroma at the centre of each 2 × 2
      // block of luma, indices clamped to its own range in Border), then
      // converted with the matrix and range in Inner (kr, kb, full range).
      float vy = 0;
      float2 vc = float2(0, 0);
      int clx = (int)i.Border.x;
      int cly = (int)i.Border.y;
      int chx = (int)i.Border.z;
      int chy = (int)i.Border.w;
      if (part == 4) {
        int nx = clamp((int)floor(u), lx, hx);
        int ny = clamp((int)floor(w), ly, hy);
        vy = Picture.Load(int3(nx, ny, 0)).x;
        vc = Chroma.Load(int3(clamp(nx / 2, clx, chx), clamp(ny / 2, cly, chy), 0));
      } else {
        vy = (Picture.Load(int3(x0, y0, 0)).x * (1 - ax) + Picture.Load(int3(x1, y0, 0)).x * ax) * (1 - ay) +
             (Picture.Load(int3(x0, y1, 0)).x * (1 - ax) + Picture.Load(int3(x1, y1, 0)).x * ax) * ay;
        float cu = u / 2 - 0.5;
        float cv = w / 2 - 0.5;
        float cfx = floor(cu);
        float cfy = floor(cv);
        float bx = cu - cfx;
        float by = cv - cfy;
        int cx0 = clamp((int)cfx, clx, chx);
        int cx1 = clamp((int)cfx + 1, clx, chx);
        int cy0 = clamp((int)cfy, cly, chy);
        int cy1 = clamp((int)cfy + 1, cly, chy);
        vc = (Chroma.Load(int3(cx0, cy0, 0)) * (1 - bx) + Chroma.Load(int3(cx1, cy0, 0)) * bx) * (1 - by) +
             (Chroma.Load(int3(cx0, cy1, 0)) * (1 - bx) + Chroma.Load(int3(cx1, cy1, 0)) * bx) * by;
      }
      vy = vy * 255;
      vc = vc * 255;
      float yn = (vy - 16) / 219;
      float pb = (vc.x - 128) / 224;
      float pr = (vc.y - 128) / 224;
      if (i.Inner.z != 0) {
        yn = vy / 255;
        pb = (vc.x - 128) / 255;
        pr = (vc.y - 128) / 255;
      }
      float kr = i.Inner.x;
      float kb = i.Inner.y;
      float vr = yn + 2 * (1 - kr) * pr;
      float vb = yn + 2 * (1 - kb) * pb;
      float vg = (yn - kr * vr - kb * vb) / (1 - kr - kb);
      s = float4(saturate(vr), saturate(vg), saturate(vb), 1);
    }
    if (HAS(F_GRAYSCALE)) {
      float l = 0.2126 * s.x + 0.7152 * s.y + 0.0722 * s.z;
      s = float4(l, l, l, s.w);
    }
    c = s * i.Color * cov;
  }
#endif
#if HAS_EFFECT
  if (part == 6) {
    float weft_cov;
    SHAPECOV(weft_cov, p, i.Rect, i.Radii, HAS(F_CONTINUOUS))
    if (weft_cov <= 0) keep = 0;
    float weft_opacity = i.Color.w;
    float2 local = p;
    float2 device = dev;
    float4 OpRect = i.UV;
    float4 backdrop = float4(0, 0, 0, 0);
    if (weft_Backdrop.w != 0) {
      // Bilinear in the reduced pixels, indices clamped to them.
      float bd_x = (dev.x - weft_Backdrop.x) / weft_Backdrop.z - 0.5;
      float bd_y = (dev.y - weft_Backdrop.y) / weft_Backdrop.z - 0.5;
      float bd_fx = floor(bd_x);
      float bd_fy = floor(bd_y);
      float bd_ax = saturate(bd_x - bd_fx);
      float bd_ay = saturate(bd_y - bd_fy);
      int bd_w = (int)weft_BackdropSize.x - 1;
      int bd_h = (int)weft_BackdropSize.y - 1;
      int bd_x0 = clamp((int)bd_fx, 0, bd_w);
      int bd_x1 = clamp((int)bd_fx + 1, 0, bd_w);
      int bd_y0 = clamp((int)bd_fy, 0, bd_h);
      int bd_y1 = clamp((int)bd_fy + 1, 0, bd_h);
      backdrop = weft_BackdropTex.Load(int3(bd_x0, bd_y0, 0)) * ((1 - bd_ax) * (1 - bd_ay)) +
                 weft_BackdropTex.Load(int3(bd_x1, bd_y0, 0)) * (bd_ax * (1 - bd_ay)) +
                 weft_BackdropTex.Load(int3(bd_x0, bd_y1, 0)) * ((1 - bd_ax) * bd_ay) +
                 weft_BackdropTex.Load(int3(bd_x1, bd_y1, 0)) * (bd_ax * bd_ay);
    }
    float4 color = float4(0, 0, 0, 0);
    {
WEFT_EFFECT_BODY
    }
    c = color * (weft_cov * weft_opacity);
  }
#endif
  c = c * cc;
  if (HAS(F_MASKPASS)) c = c.wwww;
  o.Color = c;
  o.Weight = c.wwww;
#endif
  if (keep == 0) {
    o.Color = float4(0, 0, 0, 0);
    o.Weight = float4(0, 0, 0, 0);
  }
  return o;
}

#if HAS_EFFECT
// The backdrop passes: the drawn area (PassSource, copied from the frame) is
// reduced by averaging blocks of f × f pixels (the last ones partial), then
// blurred separably with the weights in PassWeights (index |k|, normalised
// to sum 1), each pass written to an 8-bit target as the CPU quantises.
cbuffer Pass : register(b2) {
  float4 PassSize;    // the source's width and height
  float4 PassParams;  // PSDown: f; PSBlur: radius, then the step (x, y)
};
Texture2D<float4> PassSource : register(t0);
Texture2D<float> PassWeights : register(t1);

float4 VSPass(uint v : SV_VertexID) : SV_Position {
  float fx = (float)(v & 1);
  float fy = (float)(v >> 1);
  return float4(fx * 2 - 1, 1 - fy * 2, 0, 1);
}

// Loops are unrolled: Wine's compiler gets loops wrong.
#define DN_STEP(X, Y) if ((X) < f && (Y) < f && ox + (X) < sw && oy + (Y) < sh) { \
  acc += PassSource.Load(int3(ox + (X), oy + (Y), 0)); n += 1; }
#define DN_ROW(Y) DN_STEP(0, Y) DN_STEP(1, Y) DN_STEP(2, Y) DN_STEP(3, Y) DN_STEP(4, Y) DN_STEP(5, Y) DN_STEP(6, Y) DN_STEP(7, Y)

float4 PSDown(float4 pos : SV_Position) : SV_Target0 {
  int f = (int)PassParams.x;
  int ox = (int)pos.x * f;
  int oy = (int)pos.y * f;
  int sw = (int)PassSize.x;
  int sh = (int)PassSize.y;
  float4 acc = float4(0, 0, 0, 0);
  float n = 0;
  DN_ROW(0) DN_ROW(1) DN_ROW(2) DN_ROW(3) DN_ROW(4) DN_ROW(5) DN_ROW(6) DN_ROW(7)
  return acc / max(n, 1);
}

// Taps −K and K of the blur, for K up to 64 (kMaxBackdropRadius).
#define BL_STEP(K) if ((K) <= r) { \
  float bl_w = PassWeights.Load(int3((K), 0, 0)); \
  acc += PassSource.Load(int3(clamp(qx - dx * (K), 0, lastX), clamp(qy - dy * (K), 0, lastY), 0)) * bl_w; \
  acc += PassSource.Load(int3(clamp(qx + dx * (K), 0, lastX), clamp(qy + dy * (K), 0, lastY), 0)) * bl_w; }

float4 PSBlur(float4 pos : SV_Position) : SV_Target0 {
  int r = (int)PassParams.x;
  int dx = (int)PassParams.y;
  int dy = (int)PassParams.z;
  int qx = (int)pos.x;
  int qy = (int)pos.y;
  int lastX = (int)PassSize.x - 1;
  int lastY = (int)PassSize.y - 1;
  float4 acc = PassSource.Load(int3(qx, qy, 0)) * PassWeights.Load(int3(0, 0, 0));
  BL_STEP(1) BL_STEP(2) BL_STEP(3) BL_STEP(4) BL_STEP(5) BL_STEP(6) BL_STEP(7) BL_STEP(8) BL_STEP(9) BL_STEP(10) BL_STEP(11) BL_STEP(12) BL_STEP(13) BL_STEP(14) BL_STEP(15) BL_STEP(16) BL_STEP(17) BL_STEP(18) BL_STEP(19) BL_STEP(20) BL_STEP(21) BL_STEP(22) BL_STEP(23) BL_STEP(24) BL_STEP(25) BL_STEP(26) BL_STEP(27) BL_STEP(28) BL_STEP(29) BL_STEP(30) BL_STEP(31) BL_STEP(32) BL_STEP(33) BL_STEP(34) BL_STEP(35) BL_STEP(36) BL_STEP(37) BL_STEP(38) BL_STEP(39) BL_STEP(40) BL_STEP(41) BL_STEP(42) BL_STEP(43) BL_STEP(44) BL_STEP(45) BL_STEP(46) BL_STEP(47) BL_STEP(48) BL_STEP(49) BL_STEP(50) BL_STEP(51) BL_STEP(52) BL_STEP(53) BL_STEP(54) BL_STEP(55) BL_STEP(56) BL_STEP(57) BL_STEP(58) BL_STEP(59) BL_STEP(60) BL_STEP(61) BL_STEP(62) BL_STEP(63) BL_STEP(64)
  return acc;
}
#endif

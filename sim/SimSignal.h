#pragma once

#include <QString>
#include <QVector>

#include <cstdint>

// Seeded pseudo-random source whose sequence is the same on every platform and library version.
class SimRandom
{
public:
    explicit SimRandom(std::uint64_t seed = 1) { reseed(seed); }
    void reseed(std::uint64_t seed);
    std::uint64_t next();
    // Uniform in [0, 1).
    double uniform();
    // Uniform in [-1, 1).
    double symmetric() { return uniform() * 2.0 - 1.0; }

private:
    std::uint64_t state = 0;
};

// What a signal looks like; parsed from texts such as "sine:level=1,amp=0.5,period=50".
struct SimSignalShape
{
    enum Kind { Constant, Sine, Ramp, Steps, Walk };
    Kind kind = Constant;
    double level = 0;       // constant value, sine centre, walk start
    double noise = 0;       // peak of the uniform noise added to every sample
    double amplitude = 0;   // sine amplitude, largest walk step
    double period = 100;    // samples per sine or ramp period
    double low = 0;         // ramp start, walk lower bound
    double high = 0;        // ramp end, walk upper bound
    int hold = 10;          // samples each step level is held
    QVector<double> levels; // step levels

    // Parses "KIND[:key=value,...]"; "const:V" and a bare number are constants.
    // Keys: level, noise, amp, period, low (min), high (max), hold, levels (a/b/c).
    static bool parse(const QString &text, SimSignalShape *out, QString *error);
    QString toString() const;
};

// One measured quantity: produces the sample sequence of a shape. Sample n is a pure function
// of the shape, the seed and n (the random walk keeps its path), so a run can be repeated.
class SimSignal
{
public:
    SimSignal() = default;
    SimSignal(const SimSignalShape &shape, std::uint64_t seed);

    const SimSignalShape &shape() const { return sigShape; }
    // Value of the next sample without consuming it.
    double peek();
    // Consumes and answers the next sample.
    double take();
    std::uint64_t taken() const { return index; }

private:
    double compute(std::uint64_t n);

    SimSignalShape sigShape;
    SimRandom rng;
    std::uint64_t index = 0;
    bool peeked = false;
    double peekValue = 0;
    double walkValue = 0;
};
